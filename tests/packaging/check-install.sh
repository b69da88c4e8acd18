#!/bin/sh
# Installs the build into a scratch folder and checks that the desktop
# entries, AppStream data, icons, catalogues and man page are valid and land
# where sessions, menus, the program and man look for them.
# Usage: check-install.sh CMAKE BUILD_DIR PREFIX BINDIR PROGRAM_DIR AUTOSTART_DIR DATADIR MANDIR LANGUAGES
#   PROGRAM_DIR  where the launcher in BINDIR finds the program
#   LANGUAGES    the catalogues' languages, separated by commas
set -eu
cmake=$1 build=$2 prefix=$3 bindir=$4 programdir=$5 autostart=$6 datadir=$7 mandir=$8 languages=$9
for tool in desktop-file-validate appstreamcli groff; do
    command -v "$tool" >/dev/null || { echo "$tool not found: run tools/deps.sh"; exit 1; }
done
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest "$cmake" --install "$build" >/dev/null

status=0
fail() { echo "FAIL: $*"; status=1; }

for file in "$bindir/ringcast" "$programdir/ringcast" "$autostart/ringcast.desktop" \
    "$datadir/applications/ringcast.desktop" "$datadir/applications/ringcast-settings.desktop" \
    "$datadir/icons/hicolor/scalable/apps/ringcast.svg" \
    "$datadir/metainfo/invalid.ringcast.ringcast.metainfo.xml" "$mandir/man1/ringcast.1.gz" \
    "$datadir/ringcast/translations/ringcast_de.qm" "$datadir/ringcast/translations/ringcast_fr.qm" \
    "$datadir/ringcast/translations/ringcast_es.qm"; do
    [ -f "$dest$file" ] || fail "not installed: $file"
done

# Debian's own files (copyright, changelog.Debian.gz, lintian's overrides)
# are the Debian packages' to install, not the build's.
debian=$(cd "$dest" && find . -path '*/doc/*' -o -path '*lintian*' -o -name '*.Debian*')
[ -z "$debian" ] || fail "installs Debian's files: $debian"

# Silent on a valid entry: any hint fails too.
hints=$(desktop-file-validate "$dest$autostart/ringcast.desktop" "$dest$datadir/applications/ringcast.desktop" \
    "$dest$datadir/applications/ringcast-settings.desktop" 2>&1) || fail "desktop-file-validate"
[ -z "$hints" ] || fail "desktop-file-validate: $hints"

# A key of a group of a desktop entry: entry_key FILE GROUP KEY
entry_key() {
    awk -v group="[$2]" -v key="$3=" '/^\[/ { inside = ($0 == group) }
        inside && index($0, key) == 1 { print substr($0, length(key) + 1) }' "$1"
}
# One menu entry; its actions open the settings and play the animation now,
# each named in every language. The settings window's own entry stays out
# of the menu, and no comment names a key chord the user may have changed.
menu=$dest$datadir/applications/ringcast.desktop
[ "$(entry_key "$menu" "Desktop Entry" Actions)" = "settings;locate;" ] || fail "menu entry: Actions are not settings;locate;"
[ "$(entry_key "$menu" "Desktop Action settings" Exec)" = "ringcast --settings" ] || fail "the Settings action runs no ringcast --settings"
[ "$(entry_key "$menu" "Desktop Action locate" Exec)" = "ringcast --locate" ] || fail "the locate action runs no ringcast --locate"
for language in $(echo "$languages" | tr , ' '); do
    for action in settings locate; do
        [ -n "$(entry_key "$menu" "Desktop Action $action" "Name[$language]")" ] || fail "action $action has no Name[$language]"
    done
done
[ "$(entry_key "$dest$datadir/applications/ringcast-settings.desktop" "Desktop Entry" NoDisplay)" = true ] \
    || fail "the settings window's entry shows in the menu beside the program's"
# Every text of every entry in every language: Name, GenericName, Comment
# and Keywords of each group (actions too) with a [language] line beside,
# but the program's name, which stays.
for file in "$dest$autostart/ringcast.desktop" "$dest$datadir"/applications/*.desktop; do
    missing=$(awk -v languages="$languages" '
        BEGIN { n = split(languages, language, ",") }
        /^\[/ { group = $0 }
        /^(Name|GenericName|Comment|Keywords)=/ && $0 != "Name=Ringcast" { key = substr($0, 1, index($0, "=") - 1); texts[group SUBSEP key] = 1 }
        /^(Name|GenericName|Comment|Keywords)\[/ { key = substr($0, 1, index($0, "]")); have[group SUBSEP key] = 1 }
        END {
            for (text in texts) {
                split(text, part, SUBSEP)
                for (i = 1; i <= n; i++)
                    if (!((part[1] SUBSEP part[2] "[" language[i] "]") in have))
                        print part[1] " " part[2] "[" language[i] "]"
            }
        }' "$file")
    [ -z "$missing" ] || fail "${file#"$dest"} lacks: $missing"
done
# The AppStream data likewise: each summary, paragraph and keyword list in
# every language.
metainfo=$dest$datadir/metainfo/invalid.ringcast.ringcast.metainfo.xml
for language in $(echo "$languages" | tr , ' '); do
    for element in summary p; do
        [ "$(grep -c "<$element xml:lang=\"$language\">" "$metainfo")" -eq "$(grep -c "<$element>" "$metainfo")" ] \
            || fail "the AppStream data's <$element> elements are not all in $language"
    done
    grep -q "<keyword xml:lang=\"$language\">" "$metainfo" || fail "the AppStream data has no keyword in $language"
done

chords=$(grep -h '^Comment' "$dest$autostart/ringcast.desktop" "$dest$datadir"/applications/*.desktop | grep -E '(Ctrl|Strg|Control|Alt)\+' || true)
[ -z "$chords" ] || fail "a comment names a fixed key chord: $chords"

# A PNG's width and height, from its header.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}
for size in 16 32 48 64 128; do
    png=$dest$datadir/icons/hicolor/${size}x$size/apps/ringcast.png
    if [ ! -f "$png" ]; then
        fail "no ${size}x$size icon"
    elif [ "$(head -c8 "$png" | od -An -tx1 | tr -d ' ')" != 89504e470d0a1a0a ] \
        || [ "$(png_size "$png")" != "${size}x$size" ]; then
        fail "not a ${size}x$size PNG: $png ($(png_size "$png"))"
    fi
done

appstreamcli validate-tree --no-net "$dest$prefix" \
    || fail "appstreamcli validate-tree"
# Pedantic: infos are shown, a warning or worse fails.
found=$(appstreamcli validate --pedantic --no-net "$dest$datadir/metainfo/invalid.ringcast.ringcast.metainfo.xml" 2>&1) \
    || fail "appstreamcli validate --pedantic: $found"
echo "$found" | grep -q '^[WE]:' && fail "appstreamcli validate --pedantic: $found"

warnings=$(gzip -dc "$dest$mandir/man1/ringcast.1.gz" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || fail "man page: $warnings"

exit $status
