#!/usr/bin/python3
"""An independent encoder of the IR's canonical CBOR, for the differential test.

Reads IR documents in their JSON form, one per input line, and prints for each the hexadecimal
CBOR that cbor2 (canonical=True) makes of the structure below, one line per document:

- a record is a map of the keys its JSON form carries (cbor2 puts them in canonical order);
- an ordered map of text or of records is a list of [key, value] pairs, in written order;
- stored JSON (values_mapping, infra_mapping) and the embedded payloads (values, infra, inject,
  sensitive_inject, uses, self_inject) are byte strings of their compact, HTML-safe JSON text;
- sync_wave is an integer, booleans are true, lists of text stay lists.

Which key holds which kind is taken from the record tables of the format, by record.
"""

import json
import sys

import cbor2


class Number(str):
    """A JSON number kept as the text it was written with."""


class Obj(list):
    """A JSON object: its (key, value) members in written order."""


def read(text):
    return json.loads(text, object_pairs_hook=Obj, parse_int=Number, parse_float=Number, parse_constant=Number)


def json_string(s):
    out = ['"']
    for ch in s:
        o = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == '\\':
            out.append('\\\\')
        elif ch == '\n':
            out.append('\\n')
        elif ch == '\r':
            out.append('\\r')
        elif ch == '\t':
            out.append('\\t')
        elif ch == '\b':
            out.append('\\b')
        elif ch == '\f':
            out.append('\\f')
        elif o < 0x20 or ch in '<>&' or o in (0x2028, 0x2029):
            out.append('\\u%04x' % o)
        else:
            out.append(ch)
    out.append('"')
    return ''.join(out)


def compact(v):
    """Compact JSON text; objects keep their member order, numbers their text."""
    if isinstance(v, Obj):
        return '{' + ','.join(json_string(k) + ':' + compact(x) for k, x in v) + '}'
    if isinstance(v, list):
        return '[' + ','.join(compact(x) for x in v) + ']'
    if isinstance(v, Number):
        return str(v)
    if isinstance(v, str):
        return json_string(v)
    if v is True:
        return 'true'
    if v is False:
        return 'false'
    if v is None:
        return 'null'
    raise ValueError('unexpected value %r' % (v,))


def obj(v):
    if not isinstance(v, Obj):
        raise ValueError('expected an object, got %r' % (v,))
    return v


def payload(v):
    return compact(v).encode('utf-8')


TEXT, INT, BOOL, TEXTS, PAYLOAD = 'text', 'int', 'bool', 'texts', 'payload'


def omap(kind):
    return ('omap', kind)


def rec(name):
    return ('rec', name)


def lst(kind):
    return ('list', kind)


TEXTMAP = omap(TEXT)
STORED = omap('stored')

RECORDS = {
    'IRGraph': {'apiVersion': TEXT, 'kind': TEXT, 'metadata': rec('IRMetadata'), 'spec': rec('IRSpec')},
    'IRMetadata': {'aggregate_name': TEXT},
    'IRSpec': {
        'nodes': omap(rec('IRNode')),
        'edges': lst(rec('IREdge')),
        'values_mapping': STORED,
        'infra_mapping': STORED,
        'feature_values_mapping': omap(omap(rec('IRFeatureEntry'))),
        'boundary_features': omap(omap(rec('IRBoundaryFeature'))),
        'provenance': rec('IRProvenance'),
    },
    'IRProvenance': {k: TEXT for k in ('schema_version', 'compiler_version', 'aggregate_version',
                                       'manifest_version', 'release_version')},
    'IRNode': {
        'description': TEXT, 'labels': TEXTMAP, 'component': TEXT, 'resolved_version': TEXT, 'sync_wave': INT,
        'boundary_path': TEXT, 'subsystem_path': TEXT, 'synthesized_subsystem': BOOL,
        'synthesized_boundary': BOOL, 'catalog_metadata': rec('CatalogMetadata'),
        'catalog_annotations': TEXTMAP, 'release_annotations': TEXTMAP, 'aggregate_annotations': TEXTMAP,
        'self_inject': PAYLOAD, 'source_file': TEXT, 'uses': PAYLOAD, 'sensitive_payload_leaves': TEXTS,
    },
    'IREdge': {
        'source': TEXT, 'target': TEXT, 'socket': TEXT, 'alias': TEXT, 'socket_declaration': TEXT,
        'origin_feature': TEXT, 'origin_feature_instance': TEXT, 'origin_release': BOOL, 'values': PAYLOAD,
        'infra': PAYLOAD, 'inject': PAYLOAD, 'sensitive_payload_leaves': TEXTS,
    },
    'IRFeatureEntry': {
        'type': TEXT, 'resolved_version': TEXT, 'labels': TEXTMAP, 'catalog_annotations': TEXTMAP,
        'binding': TEXT, 'values': PAYLOAD, 'infra': PAYLOAD, 'inject': PAYLOAD, 'origin': TEXT,
        'annotation_key': TEXT, 'annotation_source': TEXT, 'values_provenance': omap(rec('FieldProvenance')),
        'infra_provenance': omap(rec('FieldProvenance')), 'sensitive': BOOL, 'sensitive_inject': PAYLOAD,
        'sensitive_payload_leaves': TEXTS, 'connection': rec('AttachmentConnection'), 'realization': TEXT,
    },
    'IRBoundaryFeature': {'type': TEXT, 'infra': PAYLOAD, 'sensitive_payload_leaves': TEXTS, 'realization': TEXT},
    'AttachmentConnection': {'socket': TEXT, 'alias': TEXT},
    'FieldProvenance': {'origin': TEXT, 'side': TEXT, 'annotation_key': TEXT, 'annotation_source': TEXT,
                        'overridden_annotation': rec('FieldProvenance')},
    'CatalogMetadata': {'maintainers': lst(rec('Maintainer')), 'license': TEXT, 'repository': TEXT, 'home': TEXT,
                        'keywords': TEXTS},
    'Maintainer': {'name': TEXT, 'email': TEXT, 'url': TEXT},
}


def convert(kind, v):
    if kind == TEXT:
        if not isinstance(v, str) or isinstance(v, Number):
            raise ValueError('expected text, got %r' % (v,))
        return str(v)
    if kind == INT:
        return int(v)
    if kind == BOOL:
        if v is not True:
            raise ValueError('a boolean is written only when true, got %r' % (v,))
        return True
    if kind == TEXTS:
        return [convert(TEXT, x) for x in v]
    if kind == PAYLOAD:
        return payload(v)
    if kind == 'stored':
        return payload(v)
    tag, inner = kind
    if tag == 'omap':
        return [[k, convert(inner, x)] for k, x in obj(v)]
    if tag == 'list':
        return [convert(inner, x) for x in v]
    if tag == 'rec':
        table = RECORDS[inner]
        out = {}
        for k, x in obj(v):
            if k not in table:
                raise ValueError('%s has no key %r' % (inner, k))
            out[k] = convert(table[k], x)
        return out
    raise ValueError('unknown kind %r' % (kind,))


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        structure = convert(rec('IRGraph'), read(line))
        sys.stdout.write(cbor2.dumps(structure, canonical=True).hex() + '\n')


if __name__ == '__main__':
    main()
