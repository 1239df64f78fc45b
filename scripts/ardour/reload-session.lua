-- Loads render-session.lua's session, compares every QN Vorn parameter with the values saved before,
-- optionally switches "Vorn: Bypass" on (BYPASS) and saves the session as snapshot SNAPSHOT.
local rate = dofile (debug.getinfo (1, "S").source:match ("@(.*/)") .. "start-engine.lua")
local dir = os.getenv ("SESSION_DIR")
load_session (dir, "vorn")
local vorn
for route in Session:get_routes ():iter () do
  for i = 0, 3 do
    local p = route:nth_plugin (i)
    if not p:isnil () and p:name () == "QN Vorn" then vorn = p end
  end
end
ARDOUR.LuaAPI.usleep (500000)
local compared, differing = 0, 0
for line in io.lines (dir .. "/values.txt") do
  local i, value = line:match ("^(%d+) (%S+)$")
  local now = tonumber (string.format ("%.17g", ARDOUR.LuaAPI.get_processor_param (vorn, tonumber (i))))
  compared = compared + 1
  if now ~= tonumber (value) then differing = differing + 1 end
end
print (string.format ("after loading: %d parameters compared, %d differ; latency %d", compared, differing, vorn:signal_latency ()))
if os.getenv ("BYPASS") then
  local _, _, descriptor = ARDOUR.LuaAPI.plugin_automation (vorn, 448)
  assert (descriptor.label == "Vorn: Bypass")
  ARDOUR.LuaAPI.set_processor_param (vorn, 448, 1)
  ARDOUR.LuaAPI.usleep (300000)
end
Session:save_state (os.getenv ("SNAPSHOT"), false, false, false, false, false)
