#pragma once
// SIGTERM and SIGINT end the application's event loop instead of the process, so what runs at quit
// (saving settings among it) still runs. Install once, on the GUI thread, after the application exists.
namespace QuitOnSignal {
void install();
}
