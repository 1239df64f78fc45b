-- Inserts VORN_N instances of QN Vorn, one per bus, into a session whose transport rolls, VORN_SETTLE_MS
-- apart, after a quiet window as long as all of them. For each window: the longest time between two
-- process cycles (seen by cycle-probe.lua on a bus of its own), the highest DSP load Ardour reports
-- (polled every 10 ms), the xruns, and per instance the longest process call Ardour timed for it.
local rate = dofile (debug.getinfo (1, "S").source:match ("@(.*/)") .. "start-engine.lua")
local n = tonumber (os.getenv ("VORN_N") or "4")
local settle = tonumber (os.getenv ("VORN_SETTLE_MS") or "1000")
local now = ARDOUR.LuaAPI.monotonic_time
create_session (os.getenv ("SESSION_DIR"), "insert", rate)

local function bus (name)
  local route = Session:new_audio_route (2, 2, nil, 1, name, ARDOUR.PresentationInfo.Flag.AudioBus, ARDOUR.PresentationInfo.max_order):front ()
  local noise = ARDOUR.LuaAPI.new_luaproc (Session, "ACE Noise")
  route:add_processor_by_index (noise, 0, nil, true)
  ARDOUR.LuaAPI.set_processor_param (noise, 0, -18)
  return route
end

local buses = {}
for i = 1, n do buses[i] = bus ("Bus " .. i) end
local probe = ARDOUR.LuaAPI.new_luaproc (Session, "Vorn Cycle Probe")
assert (not probe:isnil (), "cycle-probe.lua is not installed")
bus ("Probe"):add_processor_by_index (probe, 1, nil, true)
local shm = probe:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()

Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (2000000)
assert (Session:transport_rolling (), "the transport does not roll")

local period = 1000 * Session:get_block_size () / rate

-- Runs action (if any), then waits ms while polling the DSP load; returns the longest cycle interval,
-- the highest load and the xruns, counted from before the action.
local function window (ms, action)
  shm[1] = 0; shm[2] = 0
  local xruns, load = Session:get_xrun_count (), 0
  if action then action () end
  local stop = now () + ms * 1000
  repeat
    load = math.max (load, AudioEngine:get_dsp_load ())
    ARDOUR.LuaAPI.usleep (10000)
  until now () >= stop
  return shm[1], load, Session:get_xrun_count () - xruns
end

print (string.format ("%d Hz, %d-sample periods (%.2f ms), transport rolling, %d instance(s) %d ms apart",
                      rate, Session:get_block_size (), period, n, settle))
local quiet, quiet_load, quiet_xruns = window (n * settle)
print (string.format ("without QN Vorn (%d ms): longest cycle %.1f ms, DSP load max %.0f %%, xruns %d",
                      n * settle, quiet, quiet_load, quiet_xruns))

local worst_call, worst_cycle, worst_load, xruns = 0, 0, 0, 0
for i = 1, n do
  local vorn, added
  local cycle, load, x = window (settle, function ()
    local t0 = now ()
    vorn = ARDOUR.LuaAPI.new_plugin (Session, "QN Vorn", ARDOUR.PluginType.VST3, "")
    buses[i]:add_processor_by_index (vorn, 1, nil, true)
    added = (now () - t0) / 1000
  end)
  -- Ardour's own timing of the plug-in's process calls (min, max, avg, dev in microseconds).
  local _, stats = vorn:to_insert ():get_stats (0, 0, 0, 0)
  local call = stats[2] / 1000
  print (string.format ("instance %d: added in %.0f ms (Lua thread); longest process call of it %.1f ms (mean %.2f), longest cycle %.1f ms, DSP load max %.0f %%, xruns %d",
                        i, added, call, stats[3] / 1000, cycle, load, x))
  worst_call = math.max (worst_call, call)
  worst_cycle = math.max (worst_cycle, cycle)
  worst_load = math.max (worst_load, load)
  xruns = xruns + x
end
print (string.format ("inserting %d: longest process call of QN Vorn %.1f ms, longest cycle %.1f ms (%.1f without it), DSP load max %.0f %% (%.0f), xruns %d (%d)",
                      n, worst_call, worst_cycle, quiet, worst_load, quiet_load, xruns, quiet_xruns))
