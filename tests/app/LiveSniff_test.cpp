// Live test: filled below.
