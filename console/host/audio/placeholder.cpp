// Placeholder until the real hosts land.
