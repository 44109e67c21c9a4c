// placeholder until the local queue manager is merged
