function f = templateFilter(opts)
% TEMPLATEFILTER  The filter parameters that a template file stores.
%   f = templateFilter(opts) is frontEndParameters(opts.halfSize) with the
%   saturation and the inhibition cutoff of the options: what makes the
%   response maps, the factor maps and the symbols of a template.
f = frontEndParameters(opts.halfSize);
f.saturation = opts.saturation;
f.inhibitionCutoff = opts.inhibitionCutoff;
end
