#!/bin/sh
# strip for the Debian package: also drops the compiler notes, as Debian's own packaging does.
exec strip --remove-section=.comment --remove-section=.note "$@"
