-- VORN_N stereo buses with QN Vorn each; times adding them and removing one instance, then another.
local rate = dofile (debug.getinfo (1, "S").source:match ("@(.*/)") .. "start-engine.lua")
local n = tonumber (os.getenv ("VORN_N") or "4")
create_session (os.getenv ("SESSION_DIR"), "remove", rate)
local now = ARDOUR.LuaAPI.monotonic_time
local buses, instances = {}, {}
local t0 = now ()
for i = 1, n do
  buses[i] = Session:new_audio_route (2, 2, nil, 1, "Bus " .. i, ARDOUR.PresentationInfo.Flag.AudioBus, ARDOUR.PresentationInfo.max_order):front ()
  instances[i] = ARDOUR.LuaAPI.new_plugin (Session, "QN Vorn", ARDOUR.PluginType.VST3, "")
  buses[i]:add_processor_by_index (instances[i], 0, nil, true)
end
print (string.format ("%d instances added in %.2f s", n, (now () - t0) / 1e6))
ARDOUR.LuaAPI.usleep (1000000)
t0 = now ()
buses[n]:remove_processor (instances[n], nil, true)
print (string.format ("%d instances: removing one took %.2f s", n, (now () - t0) / 1e6))
if n > 1 then
  t0 = now ()
  buses[1]:remove_processor (instances[1], nil, true)
  print (string.format ("%d instances: removing another took %.2f s", n - 1, (now () - t0) / 1e6))
end
