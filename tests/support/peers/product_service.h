// The product's service of the tests and the end-to-end release, in two roles (one program, so that the
// release packages one file), and its settings role as a program of its own:
//   product_service                              the installed service: reports start pending, then running
//                                                once it serves the task interface, stops on
//                                                SERVICE_CONTROL_STOP (product_service_tasks.cpp)
//   product_service --process <record> <event>  the task interface as a plain process under the caller's
//                                                account, recording into <record>; sets <event> once it listens
//   product_settings_service serve <event> [...] the settings interface and requests as a plain process over a
//                                                settings module of its own (product_service_settings.cpp);
//                                                apart, since the release's service runs no settings module
// Single-threaded start; the servers' handlers run on the machine's RPC threads.
#pragma once

#include <string>

// Serves the task interface; an empty record names the service's own folder and reads its script.
bool serve_tasks(const std::wstring& record);
void stop_serving_tasks();

int serve_settings_plainly(int argc, wchar_t** argv);
