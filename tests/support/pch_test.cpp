// Anchor for the test precompiled headers.
