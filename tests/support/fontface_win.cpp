// SPDX-License-Identifier: MIT
#include "fontface_win.h"

#include <windows.h>

// Selects a font of the family into the screen's device context and reads back the face and family
// class that the system's mapping settled on.
SystemFace systemFace(const QString &family)
{
    LOGFONTW asked = {};
    asked.lfHeight = -11;
    asked.lfCharSet = DEFAULT_CHARSET;
    family.left(LF_FACESIZE - 1).toWCharArray(asked.lfFaceName);
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontIndirectW(&asked);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics = {};
    wchar_t face[LF_FACESIZE] = {};
    GetTextMetricsW(dc, &metrics);
    GetTextFaceW(dc, LF_FACESIZE, face);
    // The font must leave the context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    return {QString::fromWCharArray(face), (metrics.tmPitchAndFamily & 0xF0) == FF_SWISS};
}
