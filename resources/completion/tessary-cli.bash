# Bash completion for tessary-cli: commands, options, their values and chip
# names from the catalogue (asked of the tool itself, so a --catalogue on
# the line and the user's own chips count).

_tessary_cli_options() {
  # The options of a command (words joined by spaces, e.g. "project write").
  case "$1" in
    chips) echo "--type --manufacturer" ;;
    merge) echo "-o --output --fill" ;;
    nand-scan) echo "--chip --dual" ;;
    erase) echo "--chip --socket --no-verify" ;;
    blank | read) echo "--chip --socket" ;;
    write) echo "--chip --socket --address --no-verify" ;;
    verify) echo "--chip --socket --address" ;;
    auto) echo "--chip --socket --steps --record --address --serial" ;;
    mass) echo "--chip --count --steps --record --address --serial" ;;
    records) echo "--record --since --by" ;;
    "project write") echo "--chip --data --steps --mode --name --limit --serial" ;;
    "project download") echo "--data" ;;
    "firmware update") echo "--in-boot-loader" ;;
  esac
}

_tessary_cli() {
  local cur prev program
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev=""
  ((COMP_CWORD > 0)) && prev="${COMP_WORDS[COMP_CWORD - 1]}"
  program="${COMP_WORDS[0]}"

  local global_options="-h --help --version -v --verbose -q --quiet --json --lang --simulate
    --trace --catalogue --device"
  local commands="list info chips detect probe convert merge sockets spi-clock dma nand-scan
    erase blank write read verify auto mass records project firmware"

  # The command so far, and the --catalogue given on the line.
  local command="" catalogue=() i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word="${COMP_WORDS[i]}"
    case "$word" in
      --catalogue) catalogue=(--catalogue "${COMP_WORDS[i + 1]}") ;;
      --catalogue=*) catalogue=("$word") ;;
      -*) ;;
      *)
        case "$command" in
          "")
            [[ " ${commands//$'\n'/ } " == *" $word "* ]] && command="$word"
            ;;
          project | firmware)
            case "$word" in write | download | update | list) command="$command $word" ;; esac
            ;;
        esac
        ;;
    esac
  done

  # Values of the option before the cursor.
  case "$prev" in
    --chip)
      # One name a line; a blank inside a name stays in it.
      local names IFS=$'\n'
      names="$("$program" "${catalogue[@]}" chips --names "$cur" 2>/dev/null)"
      COMPREPLY=($(compgen -W "$names" -- "$cur"))
      COMPREPLY=("${COMPREPLY[@]// /\\ }")
      return 0
      ;;
    --socket)
      COMPREPLY=($(compgen -W "1 2 both" -- "$cur"))
      return 0
      ;;
    --lang)
      COMPREPLY=($(compgen -W "en cn tc" -- "$cur"))
      return 0
      ;;
    --mode)
      COMPREPLY=($(compgen -W "manual auto machine" -- "$cur"))
      return 0
      ;;
    --by)
      COMPREPLY=($(compgen -W "chip bench day" -- "$cur"))
      return 0
      ;;
    --steps)
      # A comma list: complete its last item.
      local done_part="" last="$cur"
      if [[ "$cur" == *,* ]]; then
        done_part="${cur%,*},"
        last="${cur##*,}"
      fi
      COMPREPLY=($(compgen -P "$done_part" -W "id erase write verify" -- "$last"))
      compopt -o nospace 2>/dev/null
      return 0
      ;;
    --type)
      local IFS=$'\n'
      COMPREPLY=($(compgen -W $'25 FLASH\n24 EEPROM\n25 EEPROM\n93 EEPROM\n95 EEPROM\n45 EEPROM\nNAND FLASH\nSWD ARM' -- "$cur"))
      COMPREPLY=("${COMPREPLY[@]// /\\ }")
      return 0
      ;;
    --simulate | --trace | --catalogue | --record | --data | -o | --output)
      COMPREPLY=($(compgen -f -- "$cur"))
      compopt -o filenames 2>/dev/null
      return 0
      ;;
    --device | --manufacturer | --address | --count | --fill | --name | --limit | --serial)
      return 0
      ;;
  esac

  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "$global_options $(_tessary_cli_options "$command")" -- "$cur"))
    return 0
  fi
  case "$command" in
    "") COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
    project) COMPREPLY=($(compgen -W "write download" -- "$cur")) ;;
    firmware) COMPREPLY=($(compgen -W "update list" -- "$cur")) ;;
    spi-clock) COMPREPLY=($(compgen -W "18 9 4.5 2.25 1.125" -- "$cur")) ;;
    dma) COMPREPLY=($(compgen -W "on off" -- "$cur")) ;;
    list | info | detect | probe | sockets | erase | blank | nand-scan | "firmware list") ;;
    chips) ;;
    *)
      # Data files, packages and outputs: "-" is standard input or output.
      COMPREPLY=($(compgen -f -- "$cur"))
      compopt -o filenames 2>/dev/null
      ;;
  esac
  return 0
}

complete -F _tessary_cli tessary-cli
