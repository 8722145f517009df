#pragma once
// The C interface of kivofind, the back office's search plug-in.
//
// The host loads the library, calls KivoPluginInfo and KivoPluginInit (with its 20 callback slots) and then
// KivoPluginExecCmd once per search. Every text crossing this interface is a null-terminated UTF-16 string.
// The exports use the platform's C calling convention and are the library's only visible symbols.
//
// Commands: (100, 110) the extended article search, (200, 210) the extended address search. Any other pair does
// nothing and answers false. On a confirmed search *Text receives the condition (lines separated by CR LF); that
// text stays valid until the next confirmed search or until the library is unloaded.

#include <stdbool.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Filled by KivoPluginInfo: five pointer-size slots.
typedef struct TPluginInfo
{
    const char16_t *Name;    // "Suche-Plugin"
    const char16_t *Vendor;  // "KIVO"
    intptr_t Number;         // 1000
    const char16_t *Product; // "KIVO-OFFICE"
    const char16_t *Marker;  // "***"
} TPluginInfo;

// The host callbacks the plug-in calls (slots 1, 3, 18 and 19 of the host interface). A text a callback
// returns is copied at once and never freed by the plug-in.
typedef const char16_t *(*TReadSettingString)(const char16_t *Key, const char16_t *Name, const char16_t *Default);
typedef bool (*TReadSettingBool)(const char16_t *Key, const char16_t *Name, bool Default);
typedef void (*TWriteUserString)(const char16_t *Key, const char16_t *Name, const char16_t *Value);
typedef const char16_t *(*TReadUserString)(const char16_t *Key, const char16_t *Name, const char16_t *Default);

#define KIVO_HOST_SLOTS 20
#define KIVO_SLOT_READ_SETTING_STRING 1
#define KIVO_SLOT_READ_SETTING_BOOL 3
#define KIVO_SLOT_WRITE_USER_STRING 18
#define KIVO_SLOT_READ_USER_STRING 19

// Info receives the five slots; Extra (three 32-bit values) and Reserved are left alone.
void KivoPluginInfo(TPluginInfo *Info, void *Extra, void *Reserved);
// Stores Slot0..Slot19 in the host interface, replacing what an earlier call stored. Reserved is not used.
void KivoPluginInit(void *Reserved, void *Slot0, void *Slot1, void *Slot2, void *Slot3, void *Slot4, void *Slot5,
                    void *Slot6, void *Slot7, void *Slot8, void *Slot9, void *Slot10, void *Slot11, void *Slot12,
                    void *Slot13, void *Slot14, void *Slot15, void *Slot16, void *Slot17, void *Slot18, void *Slot19);
// Runs the command's dialog modally; true when the user confirmed it (then *Text points to the condition).
bool KivoPluginExecCmd(int32_t CmdA, int32_t CmdB, void *Reserved, const char16_t **Text);

typedef void (*TKivoPluginInfo)(TPluginInfo *, void *, void *);
typedef void (*TKivoPluginInit)(void *, void *, void *, void *, void *, void *, void *, void *, void *, void *, void *,
                                void *, void *, void *, void *, void *, void *, void *, void *, void *, void *);
typedef bool (*TKivoPluginExecCmd)(int32_t, int32_t, void *, const char16_t **);

#ifdef __cplusplus
}
#endif
