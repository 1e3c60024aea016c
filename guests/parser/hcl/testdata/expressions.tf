# Every expression form, one attribute each.
number_int      = 42
number_zeros    = 007
number_frac     = 3.25
number_exp      = 1.5e+10
number_exp_caps = 2E-3
number_big      = 123456789012345678901234567890
true_literal    = true
false_literal   = false
null_literal    = null
string          = "plain"
tuple           = [1, "two", true, null, [3], { four = 4 }]
tuple_trailing  = [
  1,
  2, # a comment
]
tuple_empty     = []
object          = { a = 1, "b" = 2, c : 3 }
object_lines    = {
  a = 1
  b = [1, 2]
  "c d" = {
    e = "f"
  }
}
object_empty    = {}
object_keys     = { (var.key) = 1, "${var.other}" = 2, local.name = 3, 10 = 4 }
reference       = var.name
attribute       = var.object.field
index           = var.list[0]
index_string    = var.map["key"]
legacy_index    = var.list.0
splat_attr      = var.list.*.id
splat_full      = var.list[*].id
splat_index     = aws_instance.web[*].tags["Name"]
call            = length(var.list)
call_none       = timestamp()
call_many       = coalesce(var.a, var.b, "default",)
call_expand     = max(var.numbers...)
call_nested     = join(",", [for s in var.list : upper(s)])
arithmetic      = 1 + 2 * 3 - 4 / 5 % 6
comparison      = var.a >= 10 && var.b < 3 || !var.c
equality        = var.a == "x" != false
negative        = -5
negative_expr   = -var.n
not             = !true
conditional     = var.enabled ? "on" : "off"
conditional_nested = var.a ? 1 : var.b ? 2 : 3
parentheses     = (1 + 2) * 3
parentheses_only = (42)
for_tuple       = [for i, v in var.list : "${i}=${v}" if v != ""]
for_object      = { for k, v in var.map : k => v }
for_object_group = { for v in var.list : v.kind => v.name... }
for_multiline   = [
  for item in var.items :
  item.name
  if item.enabled
]
traversal_on_call = element(var.list, 0).name
traversal_on_tuple = [1, 2][0]
traversal_on_object = { a = 1 }.a
traversal_on_string = "s".length
mixed_tuple     = [var.a, 1 + 1, "x${var.b}", [for x in var.c : x]]
mixed_object    = { a = var.a, b = "lit", c = { d = local.d } }
long_call = merge(
  var.tags,
  {
    Name = "web" # trailing comment
  },
)
