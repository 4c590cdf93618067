#!/usr/bin/env bash
# ./run demo: install Bidmoor and Ledgrin into ./install, start the stand-in services on free
# loopback ports, point Bidmoor.ini and Ledgrin's settings at them and start Bidmoor from the
# install folder. Without a display it runs under Xvfb, logs in as the demo buyer through the login
# dialog (xdotool), saves install/screenshot.png, starts Ledgrin as Bidmoor would, saves
# install/ledgrin-screenshot.png and ends; with a display you log in yourself.
#   tools/demo.sh BUILD_DIR
set -euo pipefail
BUILD=${1:?usage: tools/demo.sh BUILD_DIR}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
INSTALL=$ROOT/install
SCENARIOS=$ROOT/resources/standins
DEMO_USER=${DEMO_USER:-101}
DEMO_PASSWORD=${DEMO_PASSWORD:-keyp101}
WORK=$(mktemp -d)
PIDS=()

cleanup() {
  # Only the processes this script started, one by one.
  for pid in "${PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

cmake --install "$BUILD" --prefix "$INSTALL" >/dev/null
echo "demo: installed into $INSTALL"

find_exe() { find "$BUILD/src/standins" -type f -name "$1" -perm -u+x 2>/dev/null | head -n 1; }

# Starts a stand-in with --port 0 and waits for its "listening on 127.0.0.1:PORT" line.
# Sets STANDIN_PORT.
start_standin() {
  local name=$1; shift
  local out=$WORK/$name.out
  "$@" >"$out" 2>"$WORK/$name.err" &
  PIDS+=("$!")
  local pid=$!
  for _ in $(seq 1 100); do
    if grep -q 'listening on 127.0.0.1:' "$out" 2>/dev/null; then
      STANDIN_PORT=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out" | head -n 1)
      echo "demo: $name listening on 127.0.0.1:$STANDIN_PORT"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "demo: $name did not start:" >&2
  cat "$WORK/$name.err" >&2
  return 1
}

AUCTION=$(find_exe auction-server)
if [ -z "$AUCTION" ]; then
  echo "demo: the stand-in auction server is not built ($BUILD/src/standins)" >&2
  exit 1
fi
# The two stand-ins share the day: the auction server keeps its purchases in this file and the
# market serves them with its sale data, so a purchase made in the demo can be exported at once.
DAY_FILE=$WORK/auction-day.json
start_standin auction-server "$AUCTION" --scenario "$SCENARIOS/auction-demo.json" --port 0 --day-file "$DAY_FILE"
AUCTION_PORT=$STANDIN_PORT

WSURL="http://127.0.0.1/webservice/webservice.exe/soap/IServiceInterface"
MARKET=$(find_exe market-service)
if [ -n "$MARKET" ]; then
  args=(--port 0 --auction-day "$DAY_FILE")
  [ -f "$SCENARIOS/market-demo.json" ] && args+=(--scenario "$SCENARIOS/market-demo.json")
  if start_standin market-service "$MARKET" "${args[@]}"; then
    WSURL="http://127.0.0.1:$STANDIN_PORT/kavrin/webservice.exe/soap/IServiceInterface"
  fi
fi
INSPECTION=$(find_exe fve-service)
if [ -n "$INSPECTION" ]; then
  args=(--port 0)
  [ -f "$SCENARIOS/fve-demo.json" ] && args+=(--scenario "$SCENARIOS/fve-demo.json")
  if start_standin fve-service "$INSPECTION" "${args[@]}"; then
    FVEURL="http://127.0.0.1:$STANDIN_PORT/fvewebservice/webservice.exe/soap/FVEServiceInterface"
  fi
fi

# Ledgrin: its settings point at the two stand-ins, with a user key the inspection stand-in
# accepts (the first of its scenario's keys); the demo certificates are laid anew on every run, the
# previous data.xml kept beside them when it differs; a folder without an exporter picture gets the
# demo one.
LEDGRIN_RES=$ROOT/resources/ledgrin
FVE_USER_KEY=$(tr -d ' \t\r\n' <"$SCENARIOS/fve-demo.json" | sed -n 's/.*"userKeys":\["\([^"]*\)".*/\1/p')
xml_text() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' <<<"$1"; }
{
  printf '<?xml version="1.0" encoding="ISO-8859-1"?>\r\n<settings>\r\n  <version>1</version>\r\n'
  printf '  <kavrinwebservice>\r\n    <urlx>%s</urlx>\r\n    <url>%s</url>\r\n    <timeoutinms>600000</timeoutinms>\r\n  </kavrinwebservice>\r\n' \
    "$(xml_text "$WSURL")" "$(xml_text "$WSURL")"
  printf '  <fvewebservice>\r\n    <urlx>%s</urlx>\r\n    <url>%s</url>\r\n    <timeoutinms>600000</timeoutinms>\r\n' \
    "$(xml_text "${FVEURL:-}")" "$(xml_text "${FVEURL:-}")"
  printf '    <userkey>%s</userkey>\r\n    <sendstatusupdates>no</sendstatusupdates>\r\n  </fvewebservice>\r\n' "$(xml_text "$FVE_USER_KEY")"
  printf '  <exporter>\r\n    <name>Fiskavirki\xf0 P/F</name>\r\n    <address>Vestara Bryggja 1, FO-100 T\xf3rshavn</address>\r\n'
  printf '    <signature>J\xf3gvan Joensen</signature>\r\n  </exporter>\r\n</settings>\r\n'
} >"$INSTALL/settings_es_cert.xml"
if [ -e "$INSTALL/data.xml" ] && ! cmp -s "$LEDGRIN_RES/demo-data.xml" "$INSTALL/data.xml"; then
  mv "$INSTALL/data.xml" "$INSTALL/data.xml.$(date +%Y%m%d%H%M%S)"
fi
cp "$LEDGRIN_RES/demo-data.xml" "$INSTALL/data.xml"
[ -e "$INSTALL/signatureuser.xml" ] || cp "$LEDGRIN_RES/demo-signatureuser.xml" "$INSTALL/signatureuser.xml"
echo "demo: wrote $INSTALL/settings_es_cert.xml (Ledgrin: market and inspection stand-ins)"

printf 'Server=127.0.0.1\r\nPort=%s\r\nWSURL=%s\r\n' "$AUCTION_PORT" "$WSURL" >"$INSTALL/Bidmoor.ini"
echo "demo: wrote $INSTALL/Bidmoor.ini"

# The demo buyer remembers his key, in the demo's own settings folder (never the user's), so that
# the server grants him the bid button right after the login.
DEMO_CONFIG=$INSTALL/demo-config
mkdir -p "$DEMO_CONFIG/Trivex"
printf '[General]\nBuyerKey=%s\nRememberBuyerKey=1\n' "${DEMO_KEY:-eidi-2026}" >"$DEMO_CONFIG/Trivex/Bidmoor.conf"
export XDG_CONFIG_HOME=$DEMO_CONFIG
echo "demo: the demo buyer's remembered key is in $DEMO_CONFIG"

if [ -n "${DISPLAY:-}" ]; then
  echo "demo: starting Bidmoor on $DISPLAY; demo logins are in README.md (buyer $DEMO_USER / $DEMO_PASSWORD)"
  (cd "$INSTALL" && ./Bidmoor)
  exit 0
fi

# No display: a virtual one, the login typed by xdotool, a screenshot.
for n in $(seq 99 120); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { DISPLAY_NO=$n; break; }
done
# -noreset: a server that resets when its last client leaves (the readiness probe below) refuses
# a program that connects meanwhile.
Xvfb ":$DISPLAY_NO" -screen 0 1280x800x24 -nolisten tcp -noreset >"$WORK/xvfb.log" 2>&1 &
PIDS+=("$!")
export DISPLAY=":$DISPLAY_NO"
# A loaded machine (a build running beside) can take several seconds to bring the server up.
XVFB_PID=$!
for _ in $(seq 1 300); do
  xdpyinfo >/dev/null 2>&1 && break
  [ -e "/tmp/.X11-unix/X$DISPLAY_NO" ] && break
  kill -0 "$XVFB_PID" 2>/dev/null || break
  sleep 0.1
done
if [ ! -e "/tmp/.X11-unix/X$DISPLAY_NO" ]; then
  echo "demo: the virtual display $DISPLAY did not come up" >&2
  cat "$WORK/xvfb.log" >&2
  exit 1
fi
echo "demo: no DISPLAY; running under Xvfb on $DISPLAY"

(cd "$INSTALL" && exec ./Bidmoor) >"$WORK/bidmoor.out" 2>&1 &
BIDMOOR_PID=$!
PIDS+=("$BIDMOOR_PID")

wait_window() {
  for _ in $(seq 1 100); do
    local id
    id=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$BIDMOOR_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

if ! LOGIN=$(wait_window '^Innrita$'); then
  echo "demo: the login dialog did not appear" >&2
  cat "$WORK/bidmoor.out" >&2
  exit 1
fi
echo "demo: logging in as user $DEMO_USER through the login dialog"
xdotool windowactivate --sync "$LOGIN" 2>/dev/null || xdotool windowfocus --sync "$LOGIN" || true
sleep 0.3
xdotool type --delay 40 "$DEMO_USER"
xdotool key Tab
xdotool type --delay 40 "$DEMO_PASSWORD"
xdotool key Return

# A buyer accepts the terms ("Góðtak treytir" is the default button).
if TERMS=$(wait_window '^Treytir$'); then
  echo "demo: accepting the terms"
  sleep 0.5
  xdotool windowactivate --sync "$TERMS" 2>/dev/null || xdotool windowfocus --sync "$TERMS" || true
  xdotool key Return
fi

# The main window, whoever logged in: its caption is the user's ("(101) ... (KEYPARI)", or the
# auction holder's name alone), so it is found as Bidmoor's own large window that is shown and is
# neither the login, the terms nor the window before the login.
wait_main_window() {
  for _ in $(seq 1 150); do
    local id name width
    for id in $(xdotool search --onlyvisible --pid "$BIDMOOR_PID" 2>/dev/null || true); do
      name=$(xdotool getwindowname "$id" 2>/dev/null || true)
      case "$name" in ''|Innrita|Treytir|'Internet klientur') continue ;; esac
      width=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^WIDTH=//p')
      if [ "${width:-0}" -ge 640 ]; then echo "$id"; return 0; fi
    done
    kill -0 "$BIDMOOR_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

if ! MAIN=$(wait_main_window); then
  echo "demo: the main window did not appear" >&2
  cat "$WORK/bidmoor.out" >&2
  exit 1
fi
sleep 3  # the download chains run; let the window settle
import -window root "$INSTALL/screenshot.png"
echo "demo: Bidmoor's main window \"$(xdotool getwindowname "$MAIN")\" is up; screenshot saved to $INSTALL/screenshot.png"
echo "demo: Bidmoor log: $INSTALL/Bidmoor.log"

# DEMO_STORY=1 (under Xvfb): the story of one purchase, as two users live it. The auction holder
# (1 / uppbod, in a program folder of his own, install/holder) opens a round on the line "Upsi" of
# Norðborg in "Høvuðsfiskasløg" and the price counter starts; the demo buyer joins with the space
# bar and wins. The buyer's client shows the purchase line and writes the item into
# install/Keyp/yyyymmdd.xml; his "XML útlesing" of today then holds the same purchase, from the
# market stand-in. Screenshots: install/story-*.png.
demo_story() {
  local holder_dir=$INSTALL/holder day shot=1
  day=$(date +%Y%m%d)
  mkdir -p "$holder_dir"
  ln -f "$INSTALL/Bidmoor" "$holder_dir/Bidmoor" 2>/dev/null || cp "$INSTALL/Bidmoor" "$holder_dir/Bidmoor"
  cp "$INSTALL/Bidmoor.ini" "$holder_dir/Bidmoor.ini"
  rm -f "$INSTALL/Keyp/$day.xml" "$holder_dir/Keyp/$day.xml"
  (cd "$holder_dir" && exec ./Bidmoor) >"$WORK/holder.out" 2>&1 &
  local holder_pid=$!
  PIDS+=("$holder_pid")
  # Without a window manager a window is raised and given the keyboard directly.
  story_focus() { xdotool windowraise "$1" 2>/dev/null || true; xdotool windowfocus --sync "$1" 2>/dev/null || true; sleep 0.3; }
  story_shot() { import -window root "$INSTALL/story-$shot-$1.png"; echo "demo story: screenshot install/story-$shot-$1.png"; shot=$((shot + 1)); }
  # A shown window of a process whose title matches.
  story_window() {
    for _ in $(seq 1 100); do
      local id
      for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
        if [[ "$(xdotool getwindowname "$id" 2>/dev/null)" =~ $2 ]]; then echo "$id"; return 0; fi
      done
      sleep 0.1
    done
    return 1
  }
  local login holder_main buyer_main=$MAIN dialog id
  login=$(story_window "$holder_pid" '^Innrita$') || { echo "demo story: the holder's login did not appear" >&2; return 1; }
  story_focus "$login"
  sleep 0.3
  xdotool type --delay 40 1; xdotool key Tab; xdotool type --delay 40 uppbod; xdotool key Return
  holder_main=""
  for _ in $(seq 1 150); do
    for id in $(xdotool search --onlyvisible --pid "$holder_pid" 2>/dev/null || true); do
      case "$(xdotool getwindowname "$id" 2>/dev/null)" in ''|Innrita|Treytir|'Internet klientur') continue ;; esac
      [ "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | sed -n 's/^WIDTH=//p')" -ge 640 ] && holder_main=$id
    done
    [ -n "$holder_main" ] && break
    sleep 0.1
  done
  [ -n "$holder_main" ] || { echo "demo story: the holder's window did not appear" >&2; return 1; }
  sleep 3
  echo "demo story: the auction holder \"$(xdotool getwindowname "$holder_main")\" is logged in"
  # "Høvuðsfiskasløg": open Upsi, choose Norðborg's line and press Enter.
  story_focus "$holder_main"
  xdotool mousemove --window "$holder_main" 363 181 click 1
  sleep 0.3
  xdotool key Right; sleep 0.3; xdotool key Down; sleep 0.3
  story_shot holder-line
  xdotool key Return
  dialog=$(story_window "$holder_pid" '^Byrja nýggja boðrundu$') || { echo "demo story: no new-round dialog" >&2; return 1; }
  sleep 0.5
  story_shot new-round
  story_focus "$dialog"
  xdotool key Return
  sleep 2
  # The counter starts by itself once the server has the lot; F2 starts it where it did not.
  story_focus "$buyer_main"
  sleep 1.5
  xdotool key space
  echo "demo story: the buyer joins the bidding"
  local winner
  winner=$(story_window "$BIDMOOR_PID" '^Hægsta boð$') && { sleep 0.5; story_shot buyer-wins; }
  sleep 3
  story_shot buyer-purchase-line
  grep -E "activated|decided|telephone purchase" "$WORK/auction-server.err" | sed 's/^/demo story: auction server: /'
  if [ -f "$INSTALL/Keyp/$day.xml" ]; then
    echo "demo story: the buyer's purchase log install/Keyp/$day.xml:"
    iconv -f CP1252 -t UTF-8 "$INSTALL/Keyp/$day.xml" | sed 's/^/  /'; echo
  else
    echo "demo story: no purchase log install/Keyp/$day.xml" >&2
  fi
  # The buyer's export of today: "XML útlesing", the period as proposed, the file name as proposed.
  if [ -n "$winner" ]; then story_focus "$winner"; xdotool key Return; sleep 0.5; fi
  story_focus "$buyer_main"
  # Where "XML útlesing" is whether or not the ping time is shown beside "Ping".
  xdotool mousemove --window "$buyer_main" 1040 56 click 1
  if dialog=$(story_window "$BIDMOOR_PID" '^Vel søludagfesting$'); then
    sleep 0.5; story_focus "$dialog"; xdotool key Return
    if dialog=$(story_window "$BIDMOOR_PID" 'Save'); then
      sleep 1; story_shot export-file; xdotool key Return
    fi
    sleep 3
    local export
    export=$(ls -t "$INSTALL"/SaleData_*.xml 2>/dev/null | head -n 1 || true)
    if [ -n "$export" ]; then
      echo "demo story: the export $export holds today's purchases:"
      awk '/<row>/ { r = "" } { sub(/^ +/, ""); sub(/\r$/, ""); r = r $0 } /<\/row>/ && r ~ /<saleid>41</ { print "  " r }' "$export"
    else
      echo "demo story: no export file was written" >&2
    fi
  fi
  story_shot after-export
  if dialog=$(story_window "$BIDMOOR_PID" '^Upplýsing$'); then story_focus "$dialog"; xdotool key Return; fi
}

if [ -n "${DEMO_STORY:-}" ]; then demo_story || echo "demo story: stopped early" >&2; fi

# Ledgrin started from Bidmoor: a click on the toolbar button "ES veiðuváttan" (where the demo's
# fonts put it). Should the click miss, it is started as Bidmoor starts it, on the demo certificates.
find_ledgrin() {
  for _ in $(seq 1 "$1"); do
    LEDGRIN_WIN=$(xdotool search --name '^ES veiðuváttan' 2>/dev/null | head -n 1 || true)
    [ -n "$LEDGRIN_WIN" ] && return 0
    sleep 0.1
  done
  return 1
}
LEDGRIN_WIN=""
# Only a buyer's toolbar has the button; elsewhere the click would land on another one.
MAIN_NAME=$(xdotool getwindowname "$MAIN" 2>/dev/null || true)
[[ "$MAIN_NAME" == *"(KEYPARI)" ]] && xdotool mousemove --window "$MAIN" 900 56 click 1 2>/dev/null || true
if [[ "$MAIN_NAME" == *"(KEYPARI)" ]] && find_ledgrin 100; then
  LEDGRIN_PID=$(xdotool getwindowpid "$LEDGRIN_WIN" 2>/dev/null || true)
  [ -n "$LEDGRIN_PID" ] && PIDS+=("$LEDGRIN_PID")
  echo "demo: Bidmoor started Ledgrin (pid ${LEDGRIN_PID:-unknown})"
else
  (cd "$INSTALL" && exec ./Ledgrin "/usr:$DEMO_USER" "/pwd:$DEMO_PASSWORD" "/name:Demo keypari" "/startup:Bidmoor") \
    >"$WORK/ledgrin.out" 2>&1 &
  LEDGRIN_PID=$!
  PIDS+=("$LEDGRIN_PID")
  find_ledgrin 100 || true
fi
if [ -z "$LEDGRIN_WIN" ]; then
  echo "demo: Ledgrin's main window did not appear" >&2
  cat "$WORK/ledgrin.out" >&2
  exit 1
fi
sleep 2
import -window "$LEDGRIN_WIN" "$INSTALL/ledgrin-screenshot.png"
echo "demo: Ledgrin's main window \"$(xdotool getwindowname "$LEDGRIN_WIN")\" is up; screenshot saved to $INSTALL/ledgrin-screenshot.png"

# The inspection exchange as a buyer makes it, by the keyboard: the first certificate of the open
# list is sent to the inspection stand-in (its popup menu's "Send valdu veiðuváttan til
# Fiskiveiðueftirlitið", a message, "Ja", "OK"), the answers are fetched ("Svar" on the toolbar,
# the proposed period, "OK"), and the confirmed list it lands in is saved as
# install/ledgrin-exchange.png. Each step waits for the window it expects and says which one did
# not come.
ledgrin_exchange() {
  local win=$1 confirmed
  confirmed=$(grep -o 'status="confirmed"' "$INSTALL/data.xml" | wc -l)
  local owner=()
  [ -n "${LEDGRIN_PID:-}" ] && owner=(--pid "$LEDGRIN_PID")
  # Waits for a window of Ledgrin whose name matches, and gives it the keyboard.
  ledgrin_box() {
    local id
    for _ in $(seq 1 100); do
      id=$(xdotool search --all --onlyvisible "${owner[@]}" --name "$1" 2>/dev/null | tail -n 1 || true)
      if [ -n "$id" ]; then
        xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id" 2>/dev/null || true
        sleep 0.3
        echo "$id"
        return 0
      fi
      sleep 0.1
    done
    echo "demo: the exchange stopped: no window \"$1\"" >&2
    import -window root "$INSTALL/ledgrin-exchange.png" 2>/dev/null || true
    return 1
  }
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 0.3
  # A click below the open list's lines gives it the keyboard: its first certificate, then its
  # popup menu's fourth entry.
  xdotool mousemove --window "$win" 640 400 click 1
  sleep 0.3
  xdotool key Home Menu
  sleep 0.3
  xdotool key Down Down Down Down Return
  ledgrin_box '^Tekstboð til FVE$' >/dev/null || return 1
  xdotool type --delay 20 "Demo: sent from ./run demo"
  xdotool key alt+o
  ledgrin_box '^Confirm$' >/dev/null || return 1
  xdotool key alt+j
  ledgrin_box '^Upplýsing$' >/dev/null || return 1
  xdotool key Return
  echo "demo: Ledgrin sent its first open certificate to the inspection stand-in"

  # "Svar" is the fifth button of the toolbar, the first of its "FVE" group.
  xdotool mousemove --window "$win" "$LEDGRIN_SVAR_X" "$LEDGRIN_SVAR_Y" click 1
  ledgrin_box '^Vel tíðarskeið$' >/dev/null || return 1
  xdotool key Return
  ledgrin_box '^Upplýsing$' >/dev/null || return 1
  sleep 0.3
  xdotool key Return
  echo "demo: Ledgrin fetched the inspection's answer"

  # The confirmed list, two tabs on, with its newest certificate selected.
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key ctrl+Tab ctrl+Tab Home
  sleep 1
  import -window "$win" "$INSTALL/ledgrin-exchange.png"
  if [ "$(grep -o 'status="confirmed"' "$INSTALL/data.xml" | wc -l)" -le "$confirmed" ]; then
    echo "demo: the exchange stopped: no certificate was confirmed in $INSTALL/data.xml" >&2
    return 1
  fi
  echo "demo: the certificate is in Ledgrin's confirmed list; screenshot saved to $INSTALL/ledgrin-exchange.png"
}

# Where "Svar" sits in Ledgrin's main window with the demo's fonts (the window is at the screen's
# top left corner).
LEDGRIN_SVAR_X=${LEDGRIN_SVAR_X:-272}
LEDGRIN_SVAR_Y=${LEDGRIN_SVAR_Y:-37}
if ! ledgrin_exchange "$LEDGRIN_WIN"; then
  echo "demo: the exchange with the inspection stand-in did not complete; where it stopped: $INSTALL/ledgrin-exchange.png" >&2
  exit 1
fi
