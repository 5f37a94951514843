// SPDX-License-Identifier: MIT
// What the system says of a font face (Windows only), kept apart from the platform layer's
// headers, whose names clash with the system's.
#pragma once

#include <QString>

struct SystemFace {
    QString face;      // the face the system's font mapping gives for the family asked for
    bool sans = false; // the face's family class is sans serif (FF_SWISS)
};

SystemFace systemFace(const QString &family);
