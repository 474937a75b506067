#pragma once

#include "input/syllable_composer.h"

#include <QByteArray>

// The glyph codes the engine leaves in an empty document when keys, each a
// key character, are typed one after the other on a fresh composer.
inline QByteArray typedGlyphs(const QByteArray &keys)
{
    velmora::input::SyllableComposer composer;
    QByteArray text;
    for (char key : keys) {
        composer.TransliterateKey(static_cast<unsigned char>(key));
        if (composer.ReplacePrevious)
            text.chop(1);
        for (unsigned char glyph : composer.GlyphBuffer) {
            if (glyph == 0)
                break;
            text.append(static_cast<char>(glyph));
        }
    }
    return text;
}
