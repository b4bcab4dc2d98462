// SPDX-License-Identifier: MIT
// What the page tells its user: a message box as the desktop's (a caption, the text, and
// here a line that names the file or the address it is about), and a short notice in the
// toolbar's status ("State 1 saved"), gone after a few seconds.
const $ = (id) => document.getElementById(id);

export function showMessage(text, caption, detail = '') {
  $('message-caption').textContent = caption;
  $('message-text').textContent = text;
  $('message-detail').textContent = detail;
  $('message-detail').hidden = detail === '';
  const box = $('message-box');
  if (!box.open) box.showModal();
}

const NoticeMs = 3000;
let noticeTimer = null;

export function showNotice(text) {
  $('status').textContent = text;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => { $('status').textContent = ''; }, NoticeMs);
}

// A size in bytes as people read it: "1,234 bytes".
export function byteCount(n) {
  return `${n.toLocaleString('en-US')} byte${n === 1 ? '' : 's'}`;
}
