// The `machine` commands that look at and drive the session's windows: windows, screenshot, click, key, dump,
// taskbar, tray.
// Each takes the arguments after its name and answers the tool's exit code (1 for a window that cannot be
// had, 2 for a usage error).
#pragma once

int cmd_windows(int argc, char** argv);
int cmd_screenshot(int argc, char** argv);
int cmd_click(int argc, char** argv);
int cmd_key(int argc, char** argv);
int cmd_dump(int argc, char** argv);
int cmd_taskbar(int argc, char** argv);
int cmd_tray(int argc, char** argv);
