// File mappings (sections): backed by an open file or by memory, optionally named so that other processes
// of the machine open the same memory. A named memory-backed mapping lives in a backing file under
// <machine root>/objects/ that exists for as long as some process holds a handle to the mapping (held
// shared-locked by each holder, so a killed holder stops counting).
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/files/files.h"
#include "platform/memory/page_protection.h"

constexpr DWORD SEC_COMMIT = 0x08000000;
constexpr DWORD SEC_RESERVE = 0x04000000;
constexpr DWORD SEC_IMAGE = 0x01000000;

constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_EXECUTE = 0x0020;
constexpr DWORD SECTION_QUERY = 0x0001;
constexpr DWORD SECTION_MAP_WRITE = 0x0002;
constexpr DWORD SECTION_MAP_READ = 0x0004;
constexpr DWORD SECTION_MAP_EXECUTE = 0x0008;
constexpr DWORD SECTION_EXTEND_SIZE = 0x0010;
constexpr DWORD SECTION_ALL_ACCESS = STANDARD_RIGHTS_REQUIRED | 0x1F;
constexpr DWORD FILE_MAP_ALL_ACCESS = SECTION_ALL_ACCESS;

// Views start at multiples of this.
constexpr DWORD k_allocation_granularity = 65536;

HANDLE WINAPI CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD size_high,
                                 DWORD size_low, LPCWSTR name);
HANDLE WINAPI OpenFileMappingW(DWORD desired_access, BOOL inherit, LPCWSTR name);
LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD desired_access, DWORD offset_high, DWORD offset_low,
                            SIZE_T bytes);
// A base address is only honoured when it is free; otherwise ERROR_INVALID_ADDRESS.
LPVOID WINAPI MapViewOfFileEx(HANDLE mapping, DWORD desired_access, DWORD offset_high, DWORD offset_low,
                              SIZE_T bytes, LPVOID base_address);
BOOL WINAPI UnmapViewOfFile(LPCVOID base_address);
BOOL WINAPI FlushViewOfFile(LPCVOID base_address, SIZE_T bytes);
