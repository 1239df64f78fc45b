-- A session for window-checks.sh: one stereo bus, Ardour's noise generator at -6 dBFS, then QN Vorn
-- with its factory chain (only the EQ on).
local rate = dofile (debug.getinfo (1, "S").source:match ("@(.*/)") .. "start-engine.lua")
create_session (os.getenv ("SESSION_DIR"), "vorn", rate)
local bus = Session:new_audio_route (2, 2, nil, 1, "Bus", ARDOUR.PresentationInfo.Flag.AudioBus, ARDOUR.PresentationInfo.max_order):front ()
local noise = ARDOUR.LuaAPI.new_luaproc (Session, "ACE Noise")
bus:add_processor_by_index (noise, 0, nil, true)
ARDOUR.LuaAPI.set_processor_param (noise, 0, -6)
local vorn = ARDOUR.LuaAPI.new_plugin (Session, "QN Vorn", ARDOUR.PluginType.VST3, "")
assert (not vorn:isnil (), "Ardour does not find QN Vorn")
bus:add_processor_by_index (vorn, 1, nil, true)
ARDOUR.LuaAPI.usleep (300000)
print ("session with QN Vorn, latency", vorn:signal_latency ())
Session:save_state ("", false, false, false, false, false)
