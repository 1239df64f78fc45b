-- How many of QN Vorn's parameters Ardour makes automatable, at Ardour's limit (VORN_LIMIT sets it).
local rate = dofile (debug.getinfo (1, "S").source:match ("@(.*/)") .. "start-engine.lua")
if os.getenv ("VORN_LIMIT") then ARDOUR.config ():set_limit_n_automatables (tonumber (os.getenv ("VORN_LIMIT"))) end
create_session (os.getenv ("SESSION_DIR"), "automatable", rate)
local bus = Session:new_audio_route (2, 2, nil, 1, "Bus", ARDOUR.PresentationInfo.Flag.AudioBus, ARDOUR.PresentationInfo.max_order):front ()
local vorn = ARDOUR.LuaAPI.new_plugin (Session, "QN Vorn", ARDOUR.PluginType.VST3, "")
bus:add_processor_by_index (vorn, 0, nil, true)
local insert = vorn:to_insert ()
local count, highest = 0, -1
for p in insert:to_automatable ():all_automatable_params ():iter () do
  if p:type () == ARDOUR.AutomationType.PluginAutomation then
    count = count + 1
    highest = math.max (highest, p:id ())
  end
end
print (string.format ("limit-n-automatables %d: %d of %d parameters automatable, the highest index %d",
                      ARDOUR.config ():get_limit_n_automatables (), count, insert:plugin (0):parameter_count (), highest))
