// The standard functions of proxy configuration scripts that need no outside help, in the scripts' own
// language; dnsResolve and myIpAddress are supplied by the runner.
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
var days_ = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
function weekdayRange(first, last, gmt) {
  if (last === 'GMT') { gmt = last; last = undefined; }
  var now = new Date();
  var day = gmt === 'GMT' ? now.getUTCDay() : now.getDay();
  var a = days_.indexOf(first), b = last === undefined ? a : days_.indexOf(last);
  if (a < 0 || b < 0) return false;
  return a <= b ? (day >= a && day <= b) : (day >= a || day <= b);
}
function timeRange() {
  var args = Array.prototype.slice.call(arguments);
  var gmt = args.length && args[args.length - 1] === 'GMT';
  if (gmt) args.pop();
  var now = new Date();
  var hour = gmt ? now.getUTCHours() : now.getHours();
  if (args.length === 1) return hour === args[0];
  if (args.length === 2) return args[0] <= args[1] ? (hour >= args[0] && hour < args[1]) : (hour >= args[0] || hour < args[1]);
  return false;
}
)js";

}  // namespace plx::platform::proxy_script
