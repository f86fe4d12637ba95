// win32_decl.h: our declarations of the Windows types and calls the program uses, for other systems.
//
// Only what the program calls is here, with the layouts and values that Windows documents, so that
// the same serial, engine and port code compiles unchanged on Windows and elsewhere. Two
// implementations stand behind it: posix/ for the real program and virtual/ for the unit tests.
#ifndef PELMORA_WIN32_DECL_H
#define PELMORA_WIN32_DECL_H

#include <cstdint>

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int64_t LONGLONG;
typedef unsigned int UINT;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef void* HANDLE;
typedef void* HMODULE;
typedef void* HRSRC;
typedef void* HGLOBAL;

const BOOL TRUE = 1;
const BOOL FALSE = 0;

HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~static_cast<uintptr_t>(0));

const DWORD GENERIC_READ = 0x80000000u;
const DWORD GENERIC_WRITE = 0x40000000u;
const DWORD OPEN_EXISTING = 3;
const DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

const DWORD ERROR_SUCCESS = 0;
const DWORD ERROR_FILE_NOT_FOUND = 2;
const DWORD ERROR_PATH_NOT_FOUND = 3;
const DWORD ERROR_ACCESS_DENIED = 5;
const DWORD ERROR_INVALID_HANDLE = 6;
const DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
const DWORD ERROR_GEN_FAILURE = 31;
const DWORD ERROR_SHARING_VIOLATION = 32;
const DWORD ERROR_NOT_SUPPORTED = 50;
const DWORD ERROR_INVALID_PARAMETER = 87;
const DWORD ERROR_BROKEN_PIPE = 109;
const DWORD ERROR_INSUFFICIENT_BUFFER = 122;
const DWORD ERROR_MORE_DATA = 234;
const DWORD ERROR_NO_MORE_ITEMS = 259;
const DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

const BYTE NOPARITY = 0;
const BYTE ONESTOPBIT = 0;
const DWORD DTR_CONTROL_DISABLE = 0;
const DWORD DTR_CONTROL_ENABLE = 1;
const DWORD RTS_CONTROL_DISABLE = 0;
const DWORD RTS_CONTROL_ENABLE = 1;

struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

// Serial communications.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPVOID lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue);
BOOL SetCommState(HANDLE hFile, DCB* lpDCB);
BOOL SetCommTimeouts(HANDLE hFile, COMMTIMEOUTS* lpCommTimeouts);
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPVOID lpOverlapped);
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPVOID lpOverlapped);
BOOL CloseHandle(HANDLE hObject);
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// Time. The tick count steps as the system's clock interrupt does (15.625 ms on Windows); the
// performance counter runs at the frequency it reports, fine enough for a 10 ms schedule.
DWORD GetTickCount();
void Sleep(DWORD dwMilliseconds);
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

// Module resources: elsewhere than on Windows the build carries the firmware text as resource
// "FILE" 143 of the program itself.
inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);

// Message box styles and answers, which the engine passes to its front ends.
const UINT MB_OK = 0x00;
const UINT MB_YESNO = 0x04;
const UINT MB_ICONERROR = 0x10;
const UINT MB_ICONWARNING = 0x30;
const int IDOK = 1;
const int IDCANCEL = 2;
const int IDYES = 6;
const int IDNO = 7;

#endif
