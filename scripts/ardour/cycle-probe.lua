ardour {
  ["type"] = "dsp",
  name = "Vorn Cycle Probe",
  category = "Utility",
  license = "MIT",
  author = "Quarnel Audio",
  description = "Passes audio through and keeps the longest time between two of its process calls"
}

-- Shared memory, read and cleared by insert-rolling.lua: [1] longest interval (ms), [2] calls.
function dsp_ioconfig () return { { audio_in = -1, audio_out = -1 } } end

function dsp_init (rate)
  self:shmem ():allocate (2)
  self:shmem ():clear ()
end

local last = nil

function dsp_run (ins, outs, n_samples)
  for c = 1, #outs do
    if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples) end
  end
  local now = ARDOUR.LuaAPI.monotonic_time ()
  local shm = self:shmem ():to_float (0):array ()
  if last then
    local interval = (now - last) / 1000
    if interval > shm[1] then shm[1] = interval end
    shm[2] = shm[2] + 1
  end
  last = now
end
