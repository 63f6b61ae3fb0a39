#pragma once

// The kinds of content a database describes: how a member's bytes are normalised before they
// are checksummed, and which part of them is checksummed. The database header names them by
// number (core/db_tables.h has their display names).

#include <cstdint>

// Normalisation types (DbHeader::nNormType): what identification does to a member's bytes
// before checksumming.
enum class NormalisationType : int32_t
{
    None = 0,
    AmigaDms = 1,     // system name contains " DMS"
    Genesis = 2,      // "genesis.dll"
    Snes = 3,         // "snes.dll"
    Nes = 4,          // "nes.dll"
    Lynx = 5,         // "lynx.dll"
    Atari7800 = 6,    // "marlo.dll"
    MasterSystem = 7, // "sms.dll"
    CopierHeader = 8, // never chosen by a header: 512-byte header on 1024-byte units
    Psid = 9,         // "psid.dll"
};

// Content formats (DbHeader::nImage).
enum class ContentFormat : int32_t
{
    Raw = 0,
    Atari7800Obsolete = 1,
    AmigaObsolete = 2,
    ZMachine = 3,
    Mod = 4,
    Psid = 5,
};
