#pragma once

// The template engine's view of free-form values: each value appears as the Go value a YAML or
// JSON reader gives untyped decoding (int, uint64, float64, string, bool, []interface {},
// map[string]interface {}, json.Number for number text, time.Time for points in time, nil for an
// absent value), read in place without copying. The viewed values must outlive the execution.

#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "platform/template/value.h"

namespace vorlane::types {

tmpl::Value TemplateValue(const Any& v);
tmpl::Value TemplateValue(const OrderedMap<Any>& m);
tmpl::Value TemplateValue(const PlainMap& m);
tmpl::Value TemplateValue(const List& l);

// The Go types of the view, for functions that check what they are handed.
extern const tmpl::Type kTemplateNumberText;  // json.Number
extern const tmpl::Type kTemplateTime;        // time.Time

// Go's time.Time.String of a timestamp: "2006-01-02 15:04:05.999999999 -0700 MST".
std::string TimestampText(const Timestamp& t);

}  // namespace vorlane::types
