# Templates and heredocs.
plain        = "no sequences"
escapes      = "tab\tnewline\nquote\"backslash\\cr\r unicode \u00e9 \U0001F600"
literal_seqs = "costs $${price} and %%{tag}"
dollar       = "a $ b % c $$ d"
interp       = "Hello, ${var.name}!"
interp_only  = "${var.name}"
interp_expr  = "${var.a + 1} and ${upper("x")}"
interp_escape = "line\n${var.x}\t\"end\""
interp_nested = "outer ${"inner ${var.x}"}"
strip        = "  ${~ var.x ~}  "
directive_if = "%{ if var.on }yes%{ else }no%{ endif }"
directive_for = "%{ for i, v in var.list }${i}:${v},%{ endfor }"
directive_strip = <<EOT
%{~ for x in var.list ~}
  - ${x}
%{~ endfor ~}
EOT
heredoc = <<EOT
first line
  indented "quotes" and \backslash
$${not interpolated}
EOT
heredoc_flush = <<-EOT
    four
      six
    four
  EOT
heredoc_flush_tabs = <<-EOT
		two tabs
	one tab
	EOT
heredoc_interp = <<-EOT
    name = ${var.name}
    ${var.indented}
      nested ${join(",", [
        "a",
        "b",
      ])} tail
  EOT
heredoc_blank_lines = <<-EOT
    a

    b
  EOT
heredoc_empty = <<EOT
EOT
heredoc_marker_text = <<EOT
EOT is not here
  EOTX
EOT
heredoc_in_call = upper(<<EOT
text
EOT
)
heredoc_in_tuple = [<<EOT
one
EOT
, "two"]
