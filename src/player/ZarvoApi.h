#pragma once
// The C interface of the two device-firm libraries, libZarvoTestUrl.so and
// libZarvoDiscover.so. The program binds them at run time by these plain names;
// our own libraries implement them, so both sides compile against this header.

#ifdef __cplusplus
extern "C" {
#endif

// ---- libZarvoTestUrl.so --------------------------------------------------
// Result codes 0..15; see TestUrlGetErrorString for their texts.
typedef int ZarvoTestUrlResult;

// Tests whether a Quavio can play the URL. Blocks until the test is over.
typedef ZarvoTestUrlResult (*TestUrlFn)(const char* url);
// The library's own English text of a result code.
typedef const char* (*TestUrlGetErrorStringFn)(ZarvoTestUrlResult code);

// Optional, not needed by the binding: the connect and whole-request time
// limits in milliseconds (values <= 0 restore the defaults).
typedef void (*TestUrlSetTimeoutsFn)(long connect_ms, long total_ms);

// ---- libZarvoDiscover.so -------------------------------------------------
typedef void* ZarvoFinderHandle;

typedef ZarvoFinderHandle (*zarvoCreateDeviceFinderFn)(void);
typedef void (*zarvoDeleteDeviceFinderFn)(ZarvoFinderHandle finder);
typedef int (*zarvoLockDeviceFinderFn)(ZarvoFinderHandle finder);
typedef void (*zarvoUnlockDeviceFinderFn)(ZarvoFinderHandle finder);
typedef int (*isDeviceChangeFn)(ZarvoFinderHandle finder);
// Fills each of the four buffers (each `size` bytes) with a NUL-terminated text.
typedef int (*zarvoGetDeviceInfoFn)(ZarvoFinderHandle finder, int index, char* name, char* address,
                                    int size, char* model, char* serial);

// The Quavio's control port (TCP), where a device listing gives none.
enum { ZARVO_CONTROL_PORT = 4444 };

// Optional: the control port of device `index` of the last lock, 1..65535;
// 0 when there is no such device. A library without it serves the default port.
typedef int (*zarvoGetDevicePortFn)(ZarvoFinderHandle finder, int index);

// Optional: the settings folder that holds the devices file. The program
// passes it after every load; a library without it simply lacks the name.
typedef void (*zarvoSetSettingsFolderFn)(const char* folder);

#ifdef __cplusplus
}
#endif
