// Every test runs against the Node double of the host door unless it chooses
// another transport itself.
export {};
