#!/usr/bin/env bash
# Checks that every link and image in README.md and docs/*.md resolves: relative paths name files or
# folders of the tree, "#anchors" name a heading of their document, and every picture under docs/images
# is under 200 KB. Links inside code blocks and to web addresses are not checked.
#   scripts/check-doc-links.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
failures=0

# The anchors of a document's headings as the common Markdown renderers make them: lower case, spaces
# to hyphens, everything but letters, digits, hyphens and underscores dropped.
anchors() {
    awk '/^```/ { code = ! code; next } ! code && /^#+ / { sub (/^#+ /, ""); print }' "$1" \
        | tr '[:upper:]' '[:lower:]' | sed -e 's/ /-/g' -e 's/[^a-z0-9_-]//g'
}

# Every link target of a document outside code blocks and code spans, one per line.
targets() {
    awk '/^```/ { code = ! code; next } ! code { gsub (/`[^`]*`/, ""); print }' "$1" \
        | grep -o '\](<[^>]*>)\|\]([^)]*)' | sed -e 's/^](<\?//' -e 's/>\?)$//' || true
}

for doc in README.md docs/*.md; do
    dir="$(dirname "$doc")"

    while IFS= read -r target; do
        case "$target" in
            http://* | https://* | mailto:*) continue ;;
        esac

        path="${target%%#*}"
        anchor=""
        [[ "$target" == *"#"* ]] && anchor="${target#*#}"
        file="$doc"

        if [ -n "$path" ]; then
            file="$dir/${path//%20/ }"

            if [ ! -e "$file" ]; then
                echo "$doc: $target does not exist" >&2
                failures=$((failures + 1))
                continue
            fi
        fi

        if [ -n "$anchor" ] && ! anchors "$file" | grep -qxF "$anchor"; then
            echo "$doc: $target names no heading of $file" >&2
            failures=$((failures + 1))
        fi
    done < <(targets "$doc")
done

for picture in docs/images/*; do
    [ -e "$picture" ] || continue
    size=$(stat -c %s "$picture")

    if [ "$size" -ge 204800 ]; then
        echo "$picture: $size bytes, 200 KB or more" >&2
        failures=$((failures + 1))
    fi
done

if [ "$failures" -gt 0 ]; then
    echo "$failures broken link(s) or picture(s)" >&2
    exit 1
fi

echo "every link and image resolves"
