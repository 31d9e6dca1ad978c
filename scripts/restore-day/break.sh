run_break_pass() { echo "break pass: not yet"; }
