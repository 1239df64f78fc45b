ardour {
  ["type"] = "dsp",
  name = "Vorn Glide Probe",
  category = "Utility",
  license = "MIT",
  author = "Quarnel Audio",
  description = "Before QN Vorn, a steady level on every channel; after it, channel 1 passed and on channel 2 each sample's place in its process call"
}

-- "Mark" off: every output holds "Level" (dBFS), a steady signal whose level a gain change shows
-- sample by sample. "Mark" on: channel 1 passes, channel 2 counts 0, 1, 2 ... from the start of each
-- process call, so that the exported file shows where Ardour's blocks begin.
function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

function dsp_params ()
  return {
    { ["type"] = "input", name = "Level", min = -60, max = 0, default = -20, unit = "dB" },
    { ["type"] = "input", name = "Mark", min = 0, max = 1, default = 0, toggled = true },
  }
end

function dsp_run (ins, outs, n_samples)
  local ctrl = CtrlPorts:array ()
  if ctrl[2] > 0.5 then
    if ins[1] ~= outs[1] then ARDOUR.DSP.copy_vector (outs[1], ins[1], n_samples) end
    local mark = outs[2]:array ()
    for i = 1, n_samples do mark[i] = i - 1 end
  else
    local level = ARDOUR.DSP.dB_to_coefficient (ctrl[1])
    for c = 1, #outs do
      local out = outs[c]:array ()
      for i = 1, n_samples do out[i] = level end
    end
  end
end
