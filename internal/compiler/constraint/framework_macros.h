#pragma once

// The list walkers that turn the rows of framework.def into declarations. A list is a
// parenthesised, comma-separated sequence of at most eight items; VORLANE_CF_EACH applies op to
// each item, VORLANE_CF_JOIN does the same with commas between the results.

#define VORLANE_CF_UNPAREN(...) __VA_ARGS__
#define VORLANE_CF_PICK(_1, _2, _3, _4, _5, _6, _7, _8, n, ...) n

#define VORLANE_CF_EACH(op, list) VORLANE_CF_EACH_I(op, VORLANE_CF_UNPAREN list)
#define VORLANE_CF_EACH_I(op, ...) VORLANE_CF_EACH_II(op, __VA_ARGS__)
#define VORLANE_CF_EACH_II(op, ...)                                                                                  \
  __VA_OPT__(VORLANE_CF_PICK(__VA_ARGS__, VORLANE_CF_E8, VORLANE_CF_E7, VORLANE_CF_E6, VORLANE_CF_E5, VORLANE_CF_E4, \
                             VORLANE_CF_E3, VORLANE_CF_E2, VORLANE_CF_E1)(op, __VA_ARGS__))
#define VORLANE_CF_E1(op, a) op(a)
#define VORLANE_CF_E2(op, a, ...) op(a) VORLANE_CF_E1(op, __VA_ARGS__)
#define VORLANE_CF_E3(op, a, ...) op(a) VORLANE_CF_E2(op, __VA_ARGS__)
#define VORLANE_CF_E4(op, a, ...) op(a) VORLANE_CF_E3(op, __VA_ARGS__)
#define VORLANE_CF_E5(op, a, ...) op(a) VORLANE_CF_E4(op, __VA_ARGS__)
#define VORLANE_CF_E6(op, a, ...) op(a) VORLANE_CF_E5(op, __VA_ARGS__)
#define VORLANE_CF_E7(op, a, ...) op(a) VORLANE_CF_E6(op, __VA_ARGS__)
#define VORLANE_CF_E8(op, a, ...) op(a) VORLANE_CF_E7(op, __VA_ARGS__)

#define VORLANE_CF_JOIN(op, list) VORLANE_CF_JOIN_I(op, VORLANE_CF_UNPAREN list)
#define VORLANE_CF_JOIN_I(op, ...) VORLANE_CF_JOIN_II(op, __VA_ARGS__)
#define VORLANE_CF_JOIN_II(op, ...)                                                                                  \
  __VA_OPT__(VORLANE_CF_PICK(__VA_ARGS__, VORLANE_CF_J8, VORLANE_CF_J7, VORLANE_CF_J6, VORLANE_CF_J5, VORLANE_CF_J4, \
                             VORLANE_CF_J3, VORLANE_CF_J2, VORLANE_CF_J1)(op, __VA_ARGS__))
#define VORLANE_CF_J1(op, a) op(a)
#define VORLANE_CF_J2(op, a, ...) op(a), VORLANE_CF_J1(op, __VA_ARGS__)
#define VORLANE_CF_J3(op, a, ...) op(a), VORLANE_CF_J2(op, __VA_ARGS__)
#define VORLANE_CF_J4(op, a, ...) op(a), VORLANE_CF_J3(op, __VA_ARGS__)
#define VORLANE_CF_J5(op, a, ...) op(a), VORLANE_CF_J4(op, __VA_ARGS__)
#define VORLANE_CF_J6(op, a, ...) op(a), VORLANE_CF_J5(op, __VA_ARGS__)
#define VORLANE_CF_J7(op, a, ...) op(a), VORLANE_CF_J6(op, __VA_ARGS__)
#define VORLANE_CF_J8(op, a, ...) op(a), VORLANE_CF_J7(op, __VA_ARGS__)

// An accessor pair (Accessor, field) taken apart.
#define VORLANE_CF_ACCESSOR_NAME(pair) VORLANE_CF_ACCESSOR_NAME_ pair
#define VORLANE_CF_ACCESSOR_NAME_(name, field) name
#define VORLANE_CF_ACCESSOR_FIELD(pair) VORLANE_CF_ACCESSOR_FIELD_ pair
#define VORLANE_CF_ACCESSOR_FIELD_(name, field) field
