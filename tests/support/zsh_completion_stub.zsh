# Runs the zsh completion function of tessary-cli outside an interactive
# shell: the completion system's functions are stand-ins that print what
# they are given, so a test can see which options and values are offered.
# Arguments: the completion file, then the words of the line (the last one
# being completed). With CHIPS=1 it offers chip names of the program in
# CLI_PROGRAM instead, with the options in CLI_CATALOGUE.
local file=$1
shift
words=("$@")
CURRENT=$#
_arguments() {
  # The script's first call: the command, or the command's arguments with
  # the words from the command on, as "*:: :->argument" leaves them.
  if [[ $* == *'->command'* ]]; then
    if ((CURRENT == 2)); then
      state=command
    else
      state=argument
      words=(${words[2,-1]})
      ((CURRENT--))
    fi
    return 1
  fi
  print -r -- "ARGUMENTS $*"
}
_describe() { local name=${@[-1]}; print -rl -- "${(P@)name}" }
_values() { print -r -- "VALUES $*" }
_files() { }
_call_program() { shift; "$@" }
if [[ -n $CHIPS ]]; then
  _tessary_cli() { }
  source $file
  program=$CLI_PROGRAM
  catalogue=(${=CLI_CATALOGUE})
  _tessary_cli_chips
else
  source $file
fi
