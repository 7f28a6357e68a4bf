'use strict';
// A network of its own for discovery: a bridge in a namespace made for it,
// and members each in their own namespace with one veth port on the
// bridge and an address of 10.213.0.0/16 that exists only in there. Nothing
// touches the machine's own interfaces, addresses or routes; remove() takes
// every namespace (and so every link) away again.

const { execFileSync, spawn } = require('node:child_process');
const crypto = require('node:crypto');

function ip(...args) {
  return execFileSync('ip', args, { stdio: ['ignore', 'pipe', 'pipe'] }).toString();
}

class NetLab {
  // Why namespaces cannot be made here, or null when they can.
  static unavailable() {
    if (typeof process.getuid === 'function' && process.getuid() !== 0) return 'network namespaces need root';
    const probe = `sclab-probe-${process.pid}`;
    try {
      ip('netns', 'add', probe);
      ip('netns', 'del', probe);
      return null;
    } catch (error) {
      return `ip netns add failed: ${error.stderr ? error.stderr.toString().trim() : error.message}`;
    }
  }

  constructor() {
    this.tag = crypto.randomBytes(3).toString('hex');
    this.bridge = `sclab-${this.tag}-br`;
    this.members = [];
    this.children = new Set();
    ip('netns', 'add', this.bridge);
    // Every port hears every group: no snooping to get in the way.
    ip('-n', this.bridge, 'link', 'add', 'br0', 'type', 'bridge', 'mcast_snooping', '0');
    ip('-n', this.bridge, 'link', 'set', 'br0', 'up');
  }

  // A new member: its namespace, its interface name and its address.
  add() {
    const index = this.members.length;
    const namespace = `sclab-${this.tag}-${index}`;
    const address = `10.213.${Math.floor((index + 1) / 250)}.${((index + 1) % 250) + 1}`;
    ip('netns', 'add', namespace);
    ip('link', 'add', 'eth0', 'netns', namespace, 'type', 'veth', 'peer', 'name', `p${index}`, 'netns', this.bridge);
    ip('-n', this.bridge, 'link', 'set', `p${index}`, 'master', 'br0', 'up');
    ip('-n', namespace, 'link', 'set', 'lo', 'up');
    ip('-n', namespace, 'addr', 'add', `${address}/16`, 'dev', 'eth0');
    ip('-n', namespace, 'link', 'set', 'eth0', 'up');
    // Multicast (discovery) leaves through the one port.
    ip('-n', namespace, 'route', 'add', '224.0.0.0/4', 'dev', 'eth0');
    const member = { namespace, address, device: 'eth0' };
    this.members.push(member);
    return member;
  }

  // A program run inside a member's namespace.
  spawn(member, program, args, options = {}) {
    const child = spawn('ip', ['netns', 'exec', member.namespace, program, ...args], options);
    this.children.add(child);
    child.on('exit', () => this.children.delete(child));
    return child;
  }

  remove() {
    for (const child of this.children) child.kill('SIGKILL');
    for (const member of this.members) {
      try { ip('netns', 'del', member.namespace); } catch (error) { /* already gone */ }
    }
    try { ip('netns', 'del', this.bridge); } catch (error) { /* already gone */ }
    this.members = [];
  }
}

module.exports = { NetLab };
