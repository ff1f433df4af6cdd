# PowerShell completion for varkinet-cli: the commands, each command's
# options, and folder names for mod folders; where it offers nothing,
# PowerShell completes file names itself. Load it with . .\varkinet-cli.ps1
# in a session, or add that line to $PROFILE.

Register-ArgumentCompleter -Native -CommandName varkinet-cli, varkinet-cli.exe -ScriptBlock {
  param($wordToComplete, $commandAst, $cursorPosition)
  $commands = 'list', 'inspect', 'extract', 'replace', 'diff', 'apply', 'help'
  $start = $cursorPosition - $wordToComplete.Length
  # The words before the one being completed, the program's name left out.
  $before = @($commandAst.CommandElements | Where-Object { $_.Extent.StartOffset -lt $start } |
      Select-Object -Skip 1 | ForEach-Object { $_.Extent.Text })

  $offer = {
    param([string[]] $candidates)
    $candidates | Where-Object { $_ -like "$wordToComplete*" } |
      ForEach-Object { [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_) }
  }
  $folders = {
    $prefix = $wordToComplete -replace '[^\\/]*$', ''
    Get-ChildItem -Directory -Path "$wordToComplete*" -ErrorAction Ignore | ForEach-Object {
      $path = $prefix + $_.Name
      if ($path -match '\s') { $path = "'" + ($path -replace "'", "''") + "'" }
      [System.Management.Automation.CompletionResult]::new($path, $_.Name, 'ProviderContainer', $path)
    }
  }

  if ($before.Count -eq 0) {
    if ($wordToComplete -like '-*') { return & $offer '--help', '--version' }
    return & $offer $commands
  }

  # An option's values are not the command's own arguments.
  $command = $before[0]
  $positional = 0
  $i = 1
  while ($i -lt $before.Count) {
    $arity = switch ($before[$i]) {
      { $_ -in '--index', '--name' } { if ($command -eq 'replace') { 2 } else { 1 } }
      { $_ -in '--output', '--write-mod', '--title', '--author', '--mod-version', '--description' } { 1 }
      default { 0 }
    }
    if ($i + $arity -ge $before.Count) {
      if ($before[$i] -eq '--write-mod') { return & $folders }
      return  # a position, a name or a file
    }
    if ($arity -eq 0 -and $before[$i] -notlike '-*') { $positional++ }
    $i += $arity + 1
  }

  if ($wordToComplete -like '-*') {
    $options = @('--help') + @(switch ($command) {
      { $_ -in 'list', 'inspect' } { '--json' }
      'extract' { '--index', '--name' }
      'replace' { '--index', '--name', '--output', '--force' }
      'diff' { '--json', '--write-mod', '--with-base', '--title', '--author', '--mod-version', '--description' }
      'apply' { '--output', '--force', '--later-wins', '--skip-missing', '--dry-run', '--reverse', '--json' }
    })
    return & $offer $options
  }
  if ($command -eq 'help' -and $positional -eq 0) { return & $offer $commands }
  if ($command -eq 'apply' -and $positional -ge 1) { return & $folders }
}
