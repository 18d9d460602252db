// The standard functions of proxy configuration scripts that need no outside help, in the scripts' own
// language; dnsResolve, myIpAddress and the clock are supplied by the runner.
#pragma once

namespace plx::platform::proxy_script {

inline constexpr const char* k_prelude = R"js(
function isPlainHostName(host) { return host.indexOf('.') < 0; }
function dnsDomainIs(host, domain) {
  return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
}
function localHostOrDomainIs(host, hostdom) {
  return host === hostdom || (host.indexOf('.') < 0 && hostdom.lastIndexOf(host + '.', 0) === 0);
}
function isResolvable(host) { return dnsResolve(host) !== null; }
function dnsDomainLevels(host) { return host.split('.').length - 1; }
function convert_addr(ip) {
  var parts = ip.split('.');
  if (parts.length !== 4) return NaN;
  var value = 0;
  for (var i = 0; i < 4; ++i) {
    if (!/^[0-9]{1,3}$/.test(parts[i]) || +parts[i] > 255) return NaN;
    value = value * 256 + (+parts[i]);
  }
  return value;
}
function isInNet(host, pattern, mask) {
  var address = /^[0-9.]+$/.test(host) ? host : dnsResolve(host);
  if (address === null) return false;
  var a = convert_addr(address), p = convert_addr(pattern), m = convert_addr(mask);
  if (isNaN(a) || isNaN(p) || isNaN(m)) return false;
  for (var i = 0; i < 4; ++i) {
    var bit = Math.pow(256, 3 - i);
    var am = Math.floor(a / bit) % 256, pm = Math.floor(p / bit) % 256, mm = Math.floor(m / bit) % 256;
    if ((am & mm) !== (pm & mm)) return false;
  }
  return true;
}
function shExpMatch(text, pattern) {
  var re = '';
  for (var i = 0; i < pattern.length; ++i) {
    var c = pattern.charAt(i);
    if (c === '*') re += '.*';
    else if (c === '?') re += '.';
    else re += c.replace(/[\\^$.|+()\[\]{}\/]/g, '\\$&');
  }
  return new RegExp('^' + re + '$').test(text);
}
// The date and time functions read the clock the runner was given (clock_utc_ms_, clock_offset_ms_): the
// Date returned is shifted to local time unless gmt, so its UTC fields are the wanted ones.
function now_(gmt) { return new Date(clock_utc_ms_ + (gmt ? 0 : clock_offset_ms_)); }
// The arguments without a trailing "GMT", and whether it was there.
function range_args_(args) {
  var list = Array.prototype.slice.call(args);
  var gmt = list.length > 0 && list[list.length - 1] === 'GMT';
  if (gmt) list.pop();
  return { list: list, gmt: gmt };
}
// An integer argument (a number or a text of digits) within [low, high], else NaN.
function int_arg_(v, low, high) {
  var n = typeof v === 'number' ? v : (typeof v === 'string' && /^[0-9]+$/.test(v) ? +v : NaN);
  return n === Math.floor(n) && n >= low && n <= high ? n : NaN;
}
// value within [first, last]; with first after last the range wraps around the end of its cycle.
function in_cycle_(value, first, last) {
  return first <= last ? (value >= first && value <= last) : (value >= first || value <= last);
}
var days_ = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var months_ = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
function weekdayRange() {
  var a = range_args_(arguments), l = a.list;
  if (l.length < 1 || l.length > 2) return false;
  var first = days_.indexOf(l[0]), last = l.length === 2 ? days_.indexOf(l[1]) : first;
  if (first < 0 || last < 0) return false;
  return in_cycle_(now_(a.gmt).getUTCDay(), first, last);
}
// timeRange(hour), (hour1, hour2), (hour1, min1, hour2, min2), (hour1, min1, sec1, hour2, min2, sec2), each
// optionally followed by "GMT": from the first instant up to, not including, the second; over midnight when
// the first is later in the day.
function timeRange() {
  var a = range_args_(arguments), l = a.list, n = l.length;
  var from, to;
  if (n === 1) {
    from = int_arg_(l[0], 0, 23) * 3600;
    to = from + 3600;
  } else if (n === 2 || n === 4 || n === 6) {
    var half = n / 2;
    var instant = function (at, last_hour) {
      var t = int_arg_(l[at], 0, last_hour) * 3600;
      if (half > 1) t += int_arg_(l[at + 1], 0, 59) * 60;
      if (half > 2) t += int_arg_(l[at + 2], 0, 59);
      return t;
    };
    from = instant(0, 23);
    to = instant(half, 24);
  } else {
    return false;
  }
  if (isNaN(from) || isNaN(to)) return false;
  var d = now_(a.gmt);
  var now = d.getUTCHours() * 3600 + d.getUTCMinutes() * 60 + d.getUTCSeconds();
  return from <= to ? (now >= from && now < to) : (now >= from || now < to);
}
// One dateRange argument: a month name, a day of the month (1 to 31) or a full year (above 31).
function date_arg_(v) {
  var month = months_.indexOf(v);
  if (month >= 0) return { kind: 'm', value: month };
  var n = int_arg_(v, 1, 999999);
  if (isNaN(n)) return null;
  return n <= 31 ? { kind: 'd', value: n } : { kind: 'y', value: n };
}
// dateRange(day), (day1, day2), (month), (month1, month2), (year), (year1, year2), (day1, month1, day2, month2),
// (month1, year1, month2, year2), (day1, month1, year1, day2, month2, year2), each optionally followed by
// "GMT": both ends included; without a year a range whose first end comes later wraps around the year (or
// the month).
function dateRange() {
  var a = range_args_(arguments), l = a.list, n = l.length;
  if (n !== 1 && n !== 2 && n !== 4 && n !== 6) return false;
  var parsed = [];
  for (var i = 0; i < n; ++i) {
    var p = date_arg_(l[i]);
    if (!p) return false;
    parsed.push(p);
  }
  // Both ends give the same fields, in one of the documented orders.
  var half = n === 1 ? 1 : n / 2, kinds = '', other = '';
  for (var k = 0; k < half; ++k) {
    kinds += parsed[k].kind;
    other += parsed[n - half + k].kind;
  }
  if (kinds !== other || ['d', 'm', 'y', 'dm', 'my', 'dmy'].indexOf(kinds) < 0) return false;
  var d = now_(a.gmt);
  var today = { d: d.getUTCDate(), m: d.getUTCMonth(), y: d.getUTCFullYear() };
  // Year, month and day weigh in that order.
  var key = function (fields) {
    var v = { d: 0, m: 0, y: 0 };
    for (var f = 0; f < fields.length; ++f) v[fields[f].kind] = fields[f].value;
    return v.y * 10000 + v.m * 100 + v.d;
  };
  var pick = [];
  for (var t = 0; t < half; ++t) pick.push({ kind: kinds.charAt(t), value: today[kinds.charAt(t)] });
  var first = key(parsed.slice(0, half)), last = key(parsed.slice(n - half)), now = key(pick);
  if (kinds.indexOf('y') >= 0) return first <= now && now <= last;
  return in_cycle_(now, first, last);
}
)js";

}  // namespace plx::platform::proxy_script
