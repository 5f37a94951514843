#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How the window looks at scale factors 1, 1.5 and 2, in the default light palette and in a dark
# colour scheme (qt6ct's "darker"): the source list's frame is whole, the silver fields' text and
# the help button's black question mark read, and at whole scale factors the help button shows
# its picture made for that pixel density, pixel for pixel. Screenshots of the main window (at
# start and in copy mode with files listed) and of the destination dialog are kept as
# look-<palette>-<scale>*.png.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
res=$(cd "$here/../../res" && pwd)
command -v /usr/bin/python3 >/dev/null || fail "missing python3"
[ -f /usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqt6ct.so ] \
  || [ -n "$(find /usr/lib -path '*qt6/plugins/platformthemes/libqt6ct.so' -print -quit 2>/dev/null)" ] \
  || fail "missing qt6ct (run scripts/deps.sh)"
pixels() { /usr/bin/python3 "$here/pixels.py" "$@"; }

make_work a.txt=one b.txt=two config/qt6ct/ sub/
cat > "$work/config/qt6ct/qt6ct.conf" <<'EOF'
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
EOF

# A region given in the window's own (unscaled) pixels, on the screen: "WxH+X+Y".
region() { # $1 left, $2 top, $3 width, $4 height (client area)
  awk -v s="$scale" -v cx="$cx" -v cy="$cy" -v l="$1" -v t="$2" -v w="$3" -v h="$4" \
    'BEGIN { x0 = int(l * s + 0.5); y0 = int(t * s + 0.5); x1 = int((l + w) * s + 0.5); y1 = int((t + h) * s + 0.5);
             printf "%dx%d+%d+%d", x1 - x0, y1 - y0, cx + x0, cy + y0 }'
}

# The source list's region, shot twice alike: the first paint is done.
list_settled() {
  shot "look-settle"
  crop "$QV_SHOTS/look-settle.png" "$(region 0 60 190 270)" "$QV_SHOTS/look-settle-next.png"
  local same=1
  [ -f "$QV_SHOTS/look-settle-list.png" ] \
    && [ "$(pixels_differing "$QV_SHOTS/look-settle-list.png" "$QV_SHOTS/look-settle-next.png")" -eq 0 ] && same=0
  mv "$QV_SHOTS/look-settle-next.png" "$QV_SHOTS/look-settle-list.png"
  return $same
}

for palette in light dark; do
  for scale in 1 1.5 2; do
    name="look-$palette-$scale"
    (
      export QT_SCALE_FACTOR=$scale
      [ "$palette" = dark ] && export QT_QPA_PLATFORMTHEME=qt6ct XDG_CONFIG_HOME="$work/config"
      start_program
      read -r cx cy < <(client_origin)
      rm -f "$QV_SHOTS/look-settle-list.png"
      wait_for 10 list_settled || fail "$name: the window never settled"
      # The name field starts with its text selected; End shows it as it reads once typed over.
      xdotool key End
      # Shot again until the name field reads as typed over (its text no longer selected).
      end_taken() {
        shot "$name-screen"
        pixels contrast "$QV_SHOTS/$name-screen.png" "$(region 176 3 259 19)" >/dev/null
      }
      wait_for 10 end_taken || true # the check below says what is wrong
      shot_window "$QV_WIN" "$name"
      s="$QV_SHOTS/$name-screen.png"

      # The source list at 8, 80, 172 x 235 at the start size, with a little room around it.
      out=$(pixels frame "$s" "$(region 5 77 178 241)") || fail "$name: the source list's frame is not whole: $out"
      echo "$name frame: $out"
      # The name field (173, 0, 265 x 25) and the index field (511, 50, 33 x 25), inside their borders.
      out=$(pixels contrast "$s" "$(region 176 3 259 19)") || fail "$name: name field text: $out"
      echo "$name name field: $out"
      out=$(pixels contrast "$s" "$(region 513 52 29 21)") || fail "$name: index field text: $out"
      echo "$name index field: $out"
      # The help button at 555, 35, 41 x 40.
      case $scale in
        1) picture=$res/help.xpm ;;
        2) picture=$res/help@2x.xpm ;;
        *) picture= ;;
      esac
      if [ -n "$picture" ]; then
        out=$(pixels face "$s" "$(region 555 35 41 40)" "$picture" 3) || fail "$name: help button face: $out"
        echo "$name help face: $out"
      fi

      # The destination dialog with its folder pictures: copy mode, then "&Destination".
      select_file "$work/a.txt"
      click_control "check box:Copy to Another Folder & Rename"
      wait_state checked "check box:Copy to Another Folder & Rename"
      sleep 0.5
      shot_window "$QV_WIN" "$name-copy"
      xdotool key --clearmodifiers alt+d
      dialog=$(wait_active_titled "Save ") || fail "$name: the destination dialog did not appear"
      sleep 0.5
      shot_window "$dialog" "$name-dialog"
      xdotool key Escape
      back_from "Save "
      end_program
    )
  done
done
rm -f "$QV_SHOTS"/look-settle*.png
echo ok
