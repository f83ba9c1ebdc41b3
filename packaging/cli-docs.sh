#!/bin/sh
# Makes the manual page and the bash completion of veldora-cli from the
# program's own help, so that neither can list other commands than it knows.
# Usage: cli-docs.sh VELDORA_CLI VERSION MANPAGE COMPLETION
set -eu
cli=$1
version=$2
manpage=$3
completion=$4

help=$("$cli" help)
synopsis=$(printf '%s\n' "$help" | sed -n '1s/^veldora-cli //p')
options=$(printf '%s\n' "$help" | sed -n '2,/^$/p' | sed '/^$/d')
commands=$(printf '%s\n' "$help" | sed -n '/^Команды:$/,$p' | sed 1d)

# Text made safe for roff: backslashes, minus signs, a leading dot or quote.
roff() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\([.']\)/\\\\\&\1/"
}

# One "name<TAB>usage<TAB>summary" line per command: the name is the leading
# words of small Latin letters, the usage the rest of the first line.
entries=$(printf '%s\n' "$commands" | while IFS= read -r head && IFS= read -r summary; do
  name=
  usage=
  for word in $head; do
    if [ -z "$usage" ] && printf '%s\n' "$word" | grep -Eq '^[a-z][a-z-]*$'; then
      name="$name${name:+ }$word"
    else
      usage="$usage${usage:+ }$word"
    fi
  done
  summary=$(printf '%s\n' "$summary" | sed 's/^ *//')
  printf '%s\t%s\t%s\n' "$name" "$usage" "$summary"
done)

{
  echo ".TH VELDORA\\-CLI 1 \"\" \"veldora $version\" \"Велдора\""
  echo '.SH NAME'
  echo 'veldora\-cli \- командная строка Велдоры: статистика и счета поликлиники'
  echo '.SH SYNOPSIS'
  echo '.B veldora\-cli'
  printf '%s\n' "$synopsis" | roff
  echo '.SH OPTIONS'
  printf '%s\n' "$options" | sed -E 's/^ +([^ ]+( [^ ]+)*) {2,}(.*)$/\1\t\3/' | while IFS="$(printf '\t')" read -r term text; do
    echo '.TP'
    printf '%s\n' "$term" | roff
    printf '%s\n' "$text" | roff
  done
  echo '.SH COMMANDS'
  printf '%s\n' "$entries" | while IFS="$(printf '\t')" read -r name usage summary; do
    echo '.TP'
    printf '.B %s\n' "$(printf '%s\n' "$name" | roff)"
    [ -z "$usage" ] || printf '%s\n' "$usage" | roff
    echo '.br'
    printf '%s\n' "$summary" | roff
  done
  echo '.SH FILES'
  echo '.TP'
  echo '.I veldora.ini'
  echo 'настройки стартового каталога: каталоги базы данных, отчетов и временных файлов'
  echo '.TP'
  echo '.I Шаблоны'
  echo 'шаблоны отчетов поликлиники в стартовом каталоге; каких там нет, те берутся из'
  echo '.I /usr/share/veldora/templates'
  echo '.SH SEE ALSO'
  echo '.BR veldora (1)'
} > "$manpage.tmp"
gzip -9n < "$manpage.tmp" > "$manpage"
rm -f "$manpage.tmp"

{
  cat <<'HEAD'
# bash completion for veldora-cli: its commands word by word, then their options
_veldora_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        --start) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --today) return ;;
    esac
    local i=1 typed=
    while [ "$i" -lt "$COMP_CWORD" ]; do
        case ${COMP_WORDS[i]} in
            --start|--today) i=$((i + 2)); continue ;;
        esac
        typed="$typed${typed:+ }${COMP_WORDS[i]}"
        i=$((i + 1))
    done
    local name options words= chosen=
    while IFS=$'\t' read -r name options; do
        if [ "$typed" = "$name" ] || [ "${typed#"$name "}" != "$typed" ]; then
            words="$words $options"
            chosen=1
        elif [ -z "$typed" ]; then
            words="$words ${name%% *}"
        elif [ "${name#"$typed "}" != "$name" ]; then
            name=${name#"$typed "}
            words="$words ${name%% *}"
        fi
    done <<'COMMANDS'
HEAD
  printf '%s\n' "$entries" | while IFS="$(printf '\t')" read -r name usage summary; do
    printf '%s\t%s\n' "$name" "$(printf '%s\n' "$usage" | grep -Eo -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' ' | sed 's/ $//')"
  done
  cat <<'TAIL'
COMMANDS
    [ -n "$typed" ] || words="$words help --start --today"
    words=$(printf '%s\n' $words | sort -u)
    if [ -n "$chosen" ] && [ "${cur#-}" = "$cur" ]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$words" -- "$cur"))
    fi
}
complete -F _veldora_cli veldora-cli
TAIL
} > "$completion"
