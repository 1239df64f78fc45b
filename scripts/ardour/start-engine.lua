-- Shared start of every script: Ardour's dummy backend at RATE (default 48000), PERIOD-sample blocks
-- (default 512).
local rate = tonumber (os.getenv ("RATE") or "48000")
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_sample_rate (rate)
AudioEngine:set_buffer_size (tonumber (os.getenv ("PERIOD") or "512"))
AudioEngine:start (false)
return rate
