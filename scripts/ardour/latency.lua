-- The latency QN Vorn reports to Ardour with each module of the factory chain switched on alone.
local rate = dofile (debug.getinfo (1, "S").source:match ("@(.*/)") .. "start-engine.lua")
local parameterIndex = dofile (debug.getinfo (1, "S").source:match ("@(.*/)") .. "parameter-index.lua")
create_session (os.getenv ("SESSION_DIR"), "latency", rate)
local bus = Session:new_audio_route (2, 2, nil, 1, "Bus", ARDOUR.PresentationInfo.Flag.AudioBus, ARDOUR.PresentationInfo.max_order):front ()
local vorn = ARDOUR.LuaAPI.new_plugin (Session, "QN Vorn", ARDOUR.PluginType.VST3, "")
bus:add_processor_by_index (vorn, 0, nil, true)

-- Parameters by their names; values are normalised (0..1), as Ardour hands them to a VST3 plug-in.
local index = parameterIndex (vorn)
local function set (name, value) ARDOUR.LuaAPI.set_processor_param (vorn, assert (index[name], name), value) end
local function settle () ARDOUR.LuaAPI.usleep (400000) end

for _, m in ipairs ({ "EQ 1", "Comp 1", "Limit 1", "Color 1" }) do set (m .. ": Power", 0) end
settle ()
print (string.format ("%d Hz, every module off: %d samples", rate, vorn:signal_latency ()))

local cases = {
  { "EQ 1", {} },
  { "Color 1", {} },
  { "Comp 1", {} },
  { "Comp 1", { ["HQ"] = 0.5 } },
  { "Comp 1", { ["HQ"] = 1 } },
  { "Comp 1", { ["HQ"] = 1, ["Lookahead"] = 5 / 15 } },
  { "Limit 1", { ["Style"] = 0 } },
  { "Limit 1", { ["Style"] = 0.5 } },
  { "Limit 1", { ["Style"] = 1 } },
  { "Limit 1", { ["HQ"] = 0.5 } },
  { "Limit 1", { ["HQ"] = 1 } },
}
for _, c in ipairs (cases) do
  local module, settings = c[1], c[2]
  local text = module
  for name, value in pairs (settings) do set (module .. ": " .. name, value); text = text .. string.format (", %s %.3g", name, value) end
  set (module .. ": Power", 1)
  settle ()
  print (string.format ("%d Hz, %s on: %d samples", rate, text, vorn:signal_latency ()))
  set (module .. ": Power", 0)
  for name in pairs (settings) do set (module .. ": " .. name, 0) end
  settle ()
end
