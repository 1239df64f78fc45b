-- Where an automated level step starts: one stereo bus, a steady -20 dBFS level (glide-probe.lua),
-- QN Vorn with only its limiter on (threshold 0 dB, so the ceiling is the output's gain), then the
-- probe again, marking Ardour's blocks on channel 2. "Limit 1: Out Ceiling" is automated in Play
-- mode, 0 dB stepping down to -10 dB at sample POINT, and the session's first 6 s exported by Ardour
-- at the engine's period to SESSION_DIR/export/glide.wav (float-wav.preset); export/stored holds the
-- sample where Ardour keeps the point. DOMAIN=audio keeps automation in samples; by default Ardour 7.3
-- keeps it in musical time (its option "default-automation-time-domain").
local rate = dofile (debug.getinfo (1, "S").source:match ("@(.*/)") .. "start-engine.lua")
local parameterIndex = dofile (debug.getinfo (1, "S").source:match ("@(.*/)") .. "parameter-index.lua")
local audio = os.getenv ("DOMAIN") == "audio"
if audio then ARDOUR.config ():set_default_automation_time_domain (Temporal.TimeDomain.AudioTime) end
local dir = os.getenv ("SESSION_DIR")
create_session (dir, "glide", rate)
local bus = Session:new_audio_route (2, 2, nil, 1, "Bus", ARDOUR.PresentationInfo.Flag.AudioBus, ARDOUR.PresentationInfo.max_order):front ()

local function probe (mark)
  local p = ARDOUR.LuaAPI.new_luaproc (Session, "Vorn Glide Probe")
  assert (not p:isnil (), "glide-probe.lua is not installed")
  ARDOUR.LuaAPI.set_processor_param (p, 0, -20)
  ARDOUR.LuaAPI.set_processor_param (p, 1, mark)
  return p
end
bus:add_processor_by_index (probe (0), 0, nil, true)
local vorn = ARDOUR.LuaAPI.new_plugin (Session, "QN Vorn", ARDOUR.PluginType.VST3, "")
bus:add_processor_by_index (vorn, 1, nil, true)
bus:add_processor_by_index (probe (1), 2, nil, true)

local index = parameterIndex (vorn)
local function set (name, value) ARDOUR.LuaAPI.set_processor_param (vorn, assert (index[name], name), value) end
for _, m in ipairs ({ "EQ 1", "Comp 1", "Color 1" }) do set (m .. ": Power", 0) end
-- Normalised values: threshold and ceiling map -30..0 dB to 0..1.
set ("Limit 1: Power", 1); set ("Limit 1: Threshold", 1); set ("Limit 1: Out Ceiling", 1)
ARDOUR.LuaAPI.usleep (500000)

local ceiling = index["Limit 1: Out Ceiling"]
local list = ARDOUR.LuaAPI.plugin_automation (vorn, ceiling)
local control = vorn:to_insert ():to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, ceiling), false)
assert (not list:isnil () and not control:isnil (), "Limit 1: Out Ceiling is not automatable")
local block = Session:get_block_size ()
local at = tonumber (os.getenv ("POINT") or "240000")
-- A step as a user draws one: the old value up to just before the point, the new one from it on.
-- In musical time Ardour rounds each point to a tick (1/1920 beat, 12.5 samples at its 120 bpm and
-- 48 kHz), so there the old value ends a tick before.
list:clear_list ()
list:add (Temporal.timepos_t (0), 1, false, false)
list:add (Temporal.timepos_t (at - (audio and 1 or 13)), 1, false, false)
list:add (Temporal.timepos_t (at), 20 / 30, false, false)
control:set_automation_state (ARDOUR.AutoState.Play)
local stored = {}
for e in list:events ():iter () do stored[#stored + 1] = e.when:samples () end
assert (#stored == 3, "Ardour merged the points of the step")

-- One export per session: in Ardour 7.3 a second one wrote an empty file, or freed its format twice.
local export = Session:simple_export ()
export:set_folder (dir .. "/export")
export:set_range (0, 6 * rate)
assert (export:set_preset ("0f4b1d5c-6a0e-4b44-9a5e-7a1e0b7c9d01"), "float-wav.preset is not installed")
local done = export:run_export ()
print (string.format ("%d-sample blocks, automation in %s time, latency %d: Out Ceiling 0 dB, -10 dB from sample %d (%d into block %d), kept at %d after %d; exported: %s",
                      block, audio and "audio" or "musical", vorn:signal_latency (), at, at % block, at // block,
                      stored[3], stored[2], tostring (done)))
if done then
  local out = io.open (dir .. "/export/stored", "w")
  out:write (stored[3], "\n")
  out:close ()
end
