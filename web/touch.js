// SPDX-License-Identifier: MIT
// The touch layout's on-screen pad and buttons: each finger holds the button under it,
// several fingers at once; a finger slid from one button to another follows it, and one
// slid off every button lets go.

// hold(pointerId, name): the pointer now holds the button of that name (null: none).
export function attachTouchControls(roots, hold) {
  const followed = new Set();
  const nameAt = (x, y) => {
    const element = document.elementFromPoint(x, y);
    const button = element && element.closest('.touch-controls [data-button]');
    return button ? button.dataset.button : null;
  };
  for (const root of roots) {
    root.addEventListener('pointerdown', (event) => {
      const button = event.target.closest('[data-button]');
      if (!button) return;
      event.preventDefault();
      followed.add(event.pointerId);
      hold(event.pointerId, button.dataset.button);
    });
    // No menu on a long press, no selection of the buttons' labels.
    root.addEventListener('contextmenu', (event) => event.preventDefault());
  }
  document.addEventListener('pointermove', (event) => {
    if (followed.has(event.pointerId)) hold(event.pointerId, nameAt(event.clientX, event.clientY));
  });
  for (const type of ['pointerup', 'pointercancel']) {
    document.addEventListener(type, (event) => {
      if (!followed.delete(event.pointerId)) return;
      hold(event.pointerId, null);
    });
  }
}
