#pragma once
// Settings the browser engine needs before the application object exists.

namespace Web {

// Shares GL contexts (required by the engine) and, when the program runs as
// root, turns off the engine's process sandbox: Chromium refuses to start a
// sandbox as root and would abort the whole program instead. A normal user
// keeps the sandbox.
void prepareBrowserEngine();

} // namespace Web
