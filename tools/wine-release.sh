# Sourced with `top` set: the Wine release that TP_WINE_RELEASE names, 8 (the default:
# this machine's Wine 8.0) or 10 (Wine 10.0 in the Debian 13 root of tools/wine-root).
# Sets wine_release; wine_prefix, the release's own prefix (TP_WINEPREFIX when set,
# else build/wineprefix for 8 and build/wineprefix-10 for 10); and wine_in, the words
# that run a command of the release (none for 8, `tools/wine-root exec` for 10). Fails
# for any other release.
wine_release=${TP_WINE_RELEASE:-8}
case $wine_release in
    8) wine_in=(); wine_prefix=${TP_WINEPREFIX:-$top/build/wineprefix} ;;
    10) wine_in=("$top/tools/wine-root" exec); wine_prefix=${TP_WINEPREFIX:-$top/build/wineprefix-10} ;;
    *) echo "$(basename "$0"): no Wine release $wine_release (TP_WINE_RELEASE is 8 or 10)" >&2; false ;;
esac
