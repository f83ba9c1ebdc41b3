#pragma once

#include <QtEndian>

// Little-endian integers inside the byte buffers of dBASE and Clipper files.
inline quint16 u16At(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

inline quint32 u32At(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

inline void putU16(char *p, quint32 v)
{
    qToLittleEndian<quint16>(quint16(v), p);
}

inline void putU32(char *p, quint32 v)
{
    qToLittleEndian<quint32>(v, p);
}
