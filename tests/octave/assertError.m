function assertError(f, id, varargin)
% ASSERTERROR  Fails unless calling f raises an error with identifier id;
%   further arguments (a format and its values) say which case failed.
try
  f();
  caught = '';
catch err
  caught = err.identifier;
end
where = '';
if ~isempty(varargin)
  where = [sprintf(varargin{:}) ': '];
end
assert(strcmp(caught, id), '%sexpected %s, got ''%s''', where, id, caught);
end
