-- Shared by the scripts that set QN Vorn's parameters by their names: dofile'd, it returns a function
-- that maps each parameter's name to its index, for ARDOUR.LuaAPI.set_processor_param.
return function (vorn)
  local index = {}
  for i = 0, vorn:to_insert ():plugin (0):parameter_count () - 1 do
    local _, _, descriptor = ARDOUR.LuaAPI.plugin_automation (vorn, i)
    index[descriptor.label] = i
  end
  return index
end
