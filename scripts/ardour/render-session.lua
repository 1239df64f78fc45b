-- A session to render: one stereo bus, Ardour's noise generator at -6 dBFS, then QN Vorn with an EQ
-- bell, its compressor on and its limiter on (Smooth, threshold -18 dB, ceiling -12 dB). Saves the
-- values of every parameter beside the session for reload-session.lua.
local rate = dofile (debug.getinfo (1, "S").source:match ("@(.*/)") .. "start-engine.lua")
local parameterIndex = dofile (debug.getinfo (1, "S").source:match ("@(.*/)") .. "parameter-index.lua")
local dir = os.getenv ("SESSION_DIR")
create_session (dir, "vorn", rate)
local bus = Session:new_audio_route (2, 2, nil, 1, "Bus", ARDOUR.PresentationInfo.Flag.AudioBus, ARDOUR.PresentationInfo.max_order):front ()
local noise = ARDOUR.LuaAPI.new_luaproc (Session, "ACE Noise")
bus:add_processor_by_index (noise, 0, nil, true)
ARDOUR.LuaAPI.set_processor_param (noise, 0, -6)
local vorn = ARDOUR.LuaAPI.new_plugin (Session, "QN Vorn", ARDOUR.PluginType.VST3, "")
bus:add_processor_by_index (vorn, 1, nil, true)

local index = parameterIndex (vorn)
local count = vorn:to_insert ():plugin (0):parameter_count ()
local settings = {
  ["EQ 1: Band 0 Active"] = 1, ["EQ 1: Band 0 Gain"] = 0.7,      -- +12 dB at 1 kHz
  ["Comp 1: Power"] = 1,
  ["Limit 1: Power"] = 1, ["Limit 1: Style"] = 1, ["Limit 1: Threshold"] = 0.4, ["Limit 1: Out Ceiling"] = 0.6,
}
for name, value in pairs (settings) do ARDOUR.LuaAPI.set_processor_param (vorn, assert (index[name], name), value) end
ARDOUR.LuaAPI.usleep (500000)
print ("latency", vorn:signal_latency ())

local out = io.open (dir .. "/values.txt", "w")
for i = 0, count - 1 do out:write (string.format ("%d %.17g\n", i, ARDOUR.LuaAPI.get_processor_param (vorn, i))) end
out:close ()
Session:save_state ("", false, false, false, false, false)
